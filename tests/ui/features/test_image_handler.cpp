// The shared image cache and the background loads: eviction in storing order, the processing
// width, where a file is looked for, which files are never opened, and who ends the loading state.
#include "app/storage/app_settings.h"
#include "app/ui/features/image_handler.h"
#include "image_files.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <sys/stat.h>

namespace {

// What one load delivered. If the callback never ran, done stays false and image stays null, so a
// test expecting a null image needs done to tell a failed load from a timeout.
struct Loaded {
    bool done = false;
    QString path;
    QImage image;
};

// Starts a load and waits for its callback on the GUI thread.
Loaded load(const QString &path, const QString &root)
{
    Loaded result;
    ImageHandler::load_async(path, root, [&result](const QString &p, const QImage &image) {
        result.done = true;
        result.path = p;
        result.image = image;
    });
    // qWaitFor keeps the event loop running, which a callback queued to this thread needs in order
    // to arrive. It returns as soon as done is set, or gives up after 10 seconds.
    if (!QTest::qWaitFor([&] { return result.done; }, 10000))
        qWarning("image load did not finish");
    return result;
}

QImage solid(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage of a given size holds uninitialised pixels, so it is filled before use.
    image.fill(Qt::red);
    return image;
}

} // namespace

// The cache, the loading set and the attachment setting are reached through static calls and
// outlive a single test, so whatever a test leaves behind is seen by the next one.
class TestLoader : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this after every test function and after every data row. It does not touch the
    // loading set, which clear_cache leaves alone, so a test that marks a key must also finish it.
    void cleanup()
    {
        ImageHandler::clear_cache();
        app_settings::attachment_folder.write("/");
    }

    void pool_has_at_most_four_threads();
    void eviction_follows_storing_order();
    void a_key_stored_twice_is_evicted_at_its_first_turn();
    void clear_cache_keeps_the_loading_set();
    // QtTest pairs a slot ending in _data with the slot of the same name: the first fills the
    // table, the second runs once per row.
    void processing_width_data();
    void processing_width();
    void file_search_data();
    void file_search();
    void callback_receives_the_requested_key();
    void wide_images_arrive_processed_data();
    void wide_images_arrive_processed();
    void palette_images_scale_in_colour_data();
    void palette_images_scale_in_colour();
    void bad_files_give_null_images_data();
    void bad_files_give_null_images();
    void only_regular_files_up_to_100_mib_are_opened();
    void web_addresses_are_never_local_files();
    void the_handler_ends_the_loading_state_even_without_requester();
};

void TestLoader::pool_has_at_most_four_threads()
{
    QThreadPool *pool = ImageHandler::get_thread_pool();
    QCOMPARE(pool->maxThreadCount(), 4);
    QVERIFY(pool != QThreadPool::globalInstance());
    // A second call must return the same pool, otherwise the limit of four would hold per call and
    // not for all loads together.
    QCOMPARE(ImageHandler::get_thread_pool(), pool);
}

void TestLoader::eviction_follows_storing_order()
{
    // Stores /k0 to /k99, exactly the 100 entries that fit, so nothing is evicted yet.
    for (int i = 0; i < 100; ++i)
        ImageHandler::cache_image(QString("/k%1").arg(i), solid(1, 1));
    QCOMPARE(ImageHandler::cache_size(), 100);
    // Reading the first one does not protect it.
    QVERIFY(ImageHandler::get_cached_image("/k0").has_value());
    // The 101st key pushes out /k0, the first stored, although it was read a moment ago.
    ImageHandler::cache_image("/k100", solid(1, 1));
    QCOMPARE(ImageHandler::cache_size(), 100);
    QVERIFY(!ImageHandler::get_cached_image("/k0").has_value());
    QVERIFY(ImageHandler::get_cached_image("/k1").has_value());
    QVERIFY(ImageHandler::get_cached_image("/k100").has_value());
    // A null image is stored like any other.
    ImageHandler::cache_image("/missing", QImage());
    // The optional tells two cases apart: empty means nothing is stored under the key, while a
    // value holding a null image is an entry of its own.
    const std::optional<QImage> missing = ImageHandler::get_cached_image("/missing");
    QVERIFY(missing && missing->isNull());
    // The null image took a place too. With /k0 gone, /k1 was the oldest key and had to leave for
    // it.
    QVERIFY(!ImageHandler::get_cached_image("/k1").has_value());
}

void TestLoader::a_key_stored_twice_is_evicted_at_its_first_turn()
{
    ImageHandler::cache_image("/a", solid(1, 1));
    // Together with /a this makes 99 entries, one below the limit.
    for (int i = 0; i < 98; ++i)
        ImageHandler::cache_image(QString("/k%1").arg(i), solid(1, 1));
    ImageHandler::cache_image("/a", solid(2, 2)); // replaces, and is appended again
    // The order list now reads /a, /k0 to /k97, /a: 100 places for 99 entries. Eviction goes by
    // the number of entries, so storing /b next still evicts nothing.
    QCOMPARE(ImageHandler::cache_size(), 99);
    QCOMPARE(ImageHandler::get_cached_image("/a")->width(), 2);
    ImageHandler::cache_image("/b", solid(1, 1)); // 100 entries
    ImageHandler::cache_image("/c", solid(1, 1)); // evicts "/a" at its first place
    QVERIFY(!ImageHandler::get_cached_image("/a").has_value());
    // One eviction was enough to make room for /c, so the next key in line is still there.
    QVERIFY(ImageHandler::get_cached_image("/k0").has_value());
    // Eviction took only the first place of /a. The later one stays in the order list although the
    // entry itself is gone.
    QCOMPARE(ImageHandler::cache_order().count("/a"), 1);
}

void TestLoader::clear_cache_keeps_the_loading_set()
{
    ImageHandler::cache_image("/x", solid(1, 1));
    ImageHandler::mark_loading("/y");
    ImageHandler::clear_cache();
    QCOMPARE(ImageHandler::cache_size(), 0);
    QVERIFY(ImageHandler::cache_order().isEmpty());
    // Emptying the cache does not stop a load under way, so its key must still count as loading.
    QVERIFY(ImageHandler::is_loading("/y"));
    ImageHandler::mark_finished("/y");
    ImageHandler::mark_finished("/y"); // absent: nothing happens
    QVERIFY(!ImageHandler::is_loading("/y"));
}

void TestLoader::processing_width_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("expected");
    // The height follows the width: 601 * 1200 / 1201 is about 600.5, just under the half, and
    // gives 600.
    QTest::newRow("one pixel too wide") << 1201 << 601 << QSize(1200, 600);
    QTest::newRow("exactly 1200") << 1200 << 50 << QSize(1200, 50);
    // Only the width is limited. A narrow image keeps its size even when it is taller than wide,
    // and is not enlarged.
    QTest::newRow("narrow") << 300 << 900 << QSize(300, 900);
    QTest::newRow("very wide") << 4000 << 3000 << QSize(1200, 900);
}

void TestLoader::processing_width()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, expected);
    QCOMPARE(ImageHandler::process_image_static(solid(width, height)).size(), expected);
}

void TestLoader::file_search_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("attachment");
    QTest::addColumn<QString>("found"); // relative to the vault, empty for none
    // Every row searches for notas/foto.png. Here that file exists, so it wins over the one of the
    // same name in images.
    QTest::newRow("the path itself") << QStringList{"notas/foto.png", "images/foto.png"} << "/" << "notas/foto.png";
    QTest::newRow("Adjuntos by name") << QStringList{"Adjuntos/foto.png"} << "/" << "Adjuntos/foto.png";
    QTest::newRow("images before assets") << QStringList{"assets/foto.png", "images/foto.png"} << "/" << "images/foto.png";
    QTest::newRow("root last of the usual places") << QStringList{"foto.png", "assets/foto.png"} << "/" << "assets/foto.png";
    // Only the bare file name is tried in each folder, so images/foto.png is looked for and
    // images/viejas/foto.png is not found.
    QTest::newRow("deeper folders are not searched") << QStringList{"images/viejas/foto.png"} << "/" << "";
    // The trailing slash in the setting must not show up as a double slash in the path found.
    QTest::newRow("the configured attachment folder")
        << QStringList{"capturas/2024/foto.png"} << "capturas/2024/" << "capturas/2024/foto.png";
    // Both files match by name, and the one in the vault root wins because the configured folder
    // is tried after it.
    QTest::newRow("the attachment folder after the usual places")
        << QStringList{"capturas/foto.png", "foto.png"} << "capturas" << "foto.png";
}

void TestLoader::file_search()
{
    QFETCH(QStringList, files);
    QFETCH(QString, attachment);
    QFETCH(QString, found);
    QTemporaryDir vault;
    for (const QString &f : files)
        image_files::write(vault.path(), f, 2, 2);
    // Must be written before the search below, because ImageHandler::attachment_folder works out
    // the folder from this setting.
    app_settings::attachment_folder.write(attachment);
    const QString key = vault.filePath("notas/foto.png");
    const std::optional<QString> file =
        ImageHandler::find_image_file(key, vault.path(), ImageHandler::attachment_folder(vault.path()));
    if (found.isEmpty())
        QVERIFY(!file.has_value());
    else
        QCOMPARE(file.value_or(QString()), QDir::cleanPath(vault.filePath(found)));
}

void TestLoader::callback_receives_the_requested_key()
{
    QTemporaryDir vault;
    // The image lies in Adjuntos while the key names notas, so the file opened and the key
    // requested are different paths. The callback must carry the key, the only one of the two the
    // requester knows.
    image_files::write(vault.path(), "Adjuntos/plano.png", 30, 20);
    const QString key = vault.filePath("notas/plano.png");
    const Loaded result = load(key, vault.path());
    QCOMPARE(result.path, key);
    QCOMPARE(result.image.size(), QSize(30, 20));
    QVERIFY(!ImageHandler::is_loading(key));
    // The loader itself stores nothing: storing is the requester's business.
    QVERIFY(!ImageHandler::get_cached_image(key).has_value());
}

void TestLoader::wide_images_arrive_processed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("expected");
    // Scaled by 1200 / 4000 = 0.3, so the height goes from 3000 to 900.
    QTest::newRow("JPEG photo") << "foto.jpg" << image_files::encoded(4000, 3000, "JPG") << QSize(1200, 900);
    QTest::newRow("PNG") << "ancho.png" << image_files::encoded(2400, 100) << QSize(1200, 50);
    QTest::newRow("SVG") << "dibujo.svg" << image_files::svg(2400, 600) << QSize(1200, 300);
    QTest::newRow("small BMP untouched") << "mini.bmp" << image_files::encoded(16, 8, "BMP") << QSize(16, 8);
    QTest::newRow("WEBP") << "web.webp" << image_files::encoded(1300, 130, "WEBP") << QSize(1200, 120);
}

void TestLoader::wide_images_arrive_processed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, expected);
    QTemporaryDir vault;
    test_support::write_file(vault.path(), name, bytes);
    const Loaded result = load(vault.filePath(name), vault.path());
    QCOMPARE(result.image.size(), expected);
}

// Icons and screenshots are often stored with a palette, even a two-colour one. Qt scales such an
// image within its palette, dithering a flat blue into black and white dots, so every image shown
// at another size must first be in full colour.
void TestLoader::palette_images_scale_in_colour_data()
{
    // The format travels as a plain int, a type QtTest can store without registration, and is cast
    // back when the image is made.
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("codec");
    QTest::newRow("two-colour PNG") << int(QImage::Format_Mono) << QByteArray("PNG");
    QTest::newRow("indexed PNG") << int(QImage::Format_Indexed8) << QByteArray("PNG");
    QTest::newRow("two-colour BMP") << int(QImage::Format_Mono) << QByteArray("BMP");
}

void TestLoader::palette_images_scale_in_colour()
{
    QFETCH(int, format);
    QFETCH(QByteArray, codec);
    // Three different channel values, so a result in grey, black or white cannot pass for this
    // colour.
    const QColor blue(70, 130, 180);
    // At 300 pixels wide it is below the processing width, so the only scaling is the one this
    // test does itself.
    QImage image(300, 200, QImage::Format(format));
    image.setColorTable({blue.rgb(), qRgb(255, 255, 255)});
    // For palette formats fill takes an index, not a colour: 0 is the blue entry of the table
    // above.
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, codec.constData()));
    QTemporaryDir vault;
    // The same extension serves PNG and BMP rows and names neither, so the format has to be
    // recognised from the contents.
    test_support::write_file(vault.path(), "icono.img", bytes);
    const Loaded result = load(vault.filePath("icono.img"), vault.path());
    QVERIFY(!result.image.isNull());
    // One size smaller and one larger than 300 x 200, as both directions could dither.
    for (const QSize size : {QSize(100, 67), QSize(450, 300)}) {
        const QImage shown = result.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Several points are compared because a dither pattern changes from pixel to pixel and
        // might match at a single one. For 100 x 67 they are (50, 33), (1, 1) and (51, 3).
        for (const QPoint at : {QPoint(size.width() / 2, size.height() / 2), QPoint(1, 1), QPoint(size.width() / 2 + 1, 3)})
            QCOMPARE(shown.pixelColor(at).name(), blue.name());
    }
}

void TestLoader::bad_files_give_null_images_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("zero bytes") << QByteArray();
    QTest::newRow("not an image") << QByteArray("esto no es una imagen");
    // At four bytes a pixel the claimed size would need 1.6 GB, so a header alone must not lead to
    // an image.
    QTest::newRow("20000 x 20000 claimed, no data") << image_files::huge_truncated_png();
}

void TestLoader::bad_files_give_null_images()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir vault;
    test_support::write_file(vault.path(), "mala.png", bytes);
    // Created before the load so that the message written during it is caught.
    test_support::DiagCapture capture;
    const Loaded result = load(vault.filePath("mala.png"), vault.path());
    QVERIFY(result.done);
    QVERIFY(result.image.isNull());
    // This message means the file was found but could not be decoded. Files that are refused
    // unopened give "Could not find image" instead.
    QVERIFY(capture.contains("DEBUG: Failed to load QImage from " + vault.filePath("mala.png")));
}

void TestLoader::only_regular_files_up_to_100_mib_are_opened()
{
    QTemporaryDir vault;
    // A FIFO would block a pool thread for ever; a huge file would fill the memory.
    const QByteArray fifo = QFile::encodeName(vault.filePath("tuberia.png"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QFile big(vault.filePath("enorme.png"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused.
    QVERIFY(big.resize(ImageHandler::max_file_size + 1)); // sparse: takes no room
    big.close();
    QVERIFY(!ImageHandler::is_usable_file(vault.filePath("tuberia.png")));
    QVERIFY(!ImageHandler::is_usable_file(vault.filePath("enorme.png")));
    // A device that yields bytes without end but reports no size, so a size check alone would let
    // it through.
    QVERIFY(!ImageHandler::is_usable_file("/dev/zero"));
    QVERIFY(!ImageHandler::is_usable_file(vault.path()));

    test_support::DiagCapture capture;
    // The same paths through the whole loader: a refused file must still end in a callback with a
    // null image, or the requester would wait for ever.
    for (const QString &path : {vault.filePath("tuberia.png"), vault.filePath("enorme.png"), QString("/dev/zero")}) {
        const Loaded result = load(path, vault.path());
        QVERIFY(result.done);
        QVERIFY(result.image.isNull());
        QVERIFY(capture.contains(QString("DEBUG: Could not find image %1 - Root: %2").arg(path, vault.path())));
    }
}

void TestLoader::web_addresses_are_never_local_files()
{
    QTemporaryDir vault;
    // Bears the same file name as the addresses below. A search by bare name would find it, so an
    // empty result shows that the address was turned away first.
    image_files::write(vault.path(), "images/logo.png", 4, 4);
    for (const QString &address : {QString("https://example.com/images/logo.png"), QString("http://x/logo.png"),
                                   QString("ftp://x/logo.png")}) {
        QVERIFY(!ImageHandler::is_local_key(address));
        QVERIFY(!ImageHandler::find_image_file(address, vault.path(), vault.path()).has_value());
        QVERIFY(load(address, vault.path()).image.isNull());
    }
    // No such file exists in the vault root: a key is judged local by its form, not by whether the
    // file is there.
    QVERIFY(ImageHandler::is_local_key(vault.filePath("logo.png")));
    QVERIFY(ImageHandler::is_local_key(QUrl::fromLocalFile(vault.filePath("images/logo.png")).toString()));
    // A file URL is turned into a plain path before the search, and the result is that path, not
    // the URL.
    QCOMPARE(ImageHandler::find_image_file(QUrl::fromLocalFile(vault.filePath("images/logo.png")).toString(),
                                           vault.path(), vault.path())
                 .value_or(QString()),
             vault.filePath("images/logo.png"));
}

void TestLoader::the_handler_ends_the_loading_state_even_without_requester()
{
    QTemporaryDir vault;
    image_files::write(vault.path(), "a.png", 8, 8);
    const QString key = vault.filePath("a.png");
    auto *requester = new QObject;
    bool called = false;
    QString announced;
    // This connection belongs to the requester and disappears with it, so nothing that depends on
    // it can be what ends the loading state.
    QObject::connect(ImageHandler::notifier(), &ImageLoadNotifier::image_loaded, requester,
                     [](const QString &, const QImage &) {});
    // Has no receiver object, so it outlives the requester. It writes to a local variable and is
    // therefore disconnected at the end.
    auto connection = QObject::connect(ImageHandler::notifier(), &ImageLoadNotifier::image_loaded,
                                       [&announced](const QString &p, const QImage &) { announced = p; });
    ImageHandler::load_async(key, vault.path(), [&called](const QString &, const QImage &) { called = true; }, requester);
    // load_async marks the key itself before it returns; the test never calls mark_loading.
    QVERIFY(ImageHandler::is_loading(key));
    delete requester; // a tab closed while its image loads
    QTRY_VERIFY(!ImageHandler::is_loading(key));
    // The notifier still announces the image, under the requested key, for other listeners.
    QTRY_COMPARE(announced, key);
    // Checked after the announcement, when the load is known to be over. The callback was tied to
    // the requester and must not run once that is deleted.
    QVERIFY(!called);
    QObject::disconnect(connection);
}

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
TANDU_TEST_MAIN(TestLoader)
#include "test_image_handler.moc"
