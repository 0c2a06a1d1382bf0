// What paste and drop bring into a note: screenshots and image files saved in the vault and linked,
// Markdown files imported as notes, text as plain text only; and nothing at all while the editor
// may not change the note.
#include "app/models/note_tree_model.h"
#include "app/storage/app_settings.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/features/image_handler.h"
#include "image_files.h"
#include "test_support.h"
#include "vault_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QTextBlock>
#include <QTextImageFormat>
#include <QUrl>
#include <memory>

namespace {

// NoteEditor's protected paste and drop hooks, as Qt calls them.
class Editor : public NoteEditor {
public:
    using NoteEditor::NoteEditor;
    bool can_insert(const QMimeData *data) const { return canInsertFromMimeData(data); }
    // Goes straight to the hook without asking can_insert() first, so a test that finds nothing
    // inserted proves that the insertion itself refuses the data, not merely the question before
    // it.
    void insert(const QMimeData *data) { insertFromMimeData(data); }
};

// The editor is declared last, so it is destroyed first, while the vault whose manager it was
// built with still exists.
struct Fixture {
    vault_fixture::Vault vault;
    // Being outside the vault, its files do not show up in vault_files(), which can then be
    // compared with exactly what the editor saved.
    QTemporaryDir outside; // where dropped files come from
    std::unique_ptr<Editor> editor;

    Fixture()
    {
        editor = std::make_unique<Editor>(vault.fm());
        // The slash at the end matters: QUrl resolves a relative name against the last folder of
        // its base, and without the slash the vault folder's own name would be replaced instead of
        // extended.
        editor->document()->setBaseUrl(QUrl::fromLocalFile(vault.dir.path() + "/"));
    }
    QString drop_file(const QString &name, const QByteArray &bytes) const
    {
        test_support::write_file(outside.path(), name, bytes);
        return outside.filePath(name);
    }
    // Lists the files directly in the folder, without going into sub-folders, sorted by name;
    // lists to compare with must be in that order. A folder that does not exist gives an empty
    // list, not an error.
    QStringList vault_files(const QString &folder = ".") const
    {
        return QDir(QDir(vault.dir.path()).filePath(folder)).entryList(QDir::Files, QDir::Name);
    }
    // The names the drawn images carry, in document order.
    QStringList drawn_names() const
    {
        QStringList names;
        // A fragment is a run of characters with one format, so this counts runs. The images of
        // these tests have link text between them and therefore come out one by one.
        for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next())
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    names << it.fragment().charFormat().toImageFormat().name();
        return names;
    }
};

// The caller owns the result, which is why the tests put it into a unique_ptr. The paths must be
// absolute; their order becomes the order of insertion.
QMimeData *urls_of(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

// 1600 pixels is wider than both the 1200 kept in the cache and the 800 handed to the document, so
// a test can tell the three sizes apart.
QImage screenshot()
{
    QImage image(1600, 900, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    return image;
}

} // namespace

class TestPaste : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test and each data row. The cache, the setting and the clipboard belong to
    // the whole process: a folder left set by one test would send the next one's files somewhere
    // else.
    void cleanup()
    {
        ImageHandler::clear_cache();
        app_settings::attachment_folder.write("/");
        QApplication::clipboard()->clear();
    }

    void pasted_screenshot_is_saved_and_drawn();
    void pasting_twice_numbers_the_name();
    // QtTest calls the slot of the same name without "_data" once for each row added here, so each
    // row gets a new Fixture.
    void attachment_folder_setting_data();
    void attachment_folder_setting();
    void image_in_another_attachment_folder_shows_when_reopened();
    void dropped_image_name_is_free_wherever_the_link_looks();
    void dropped_files_data();
    void dropped_files();
    void dropped_markdown_file_is_imported_data();
    void dropped_markdown_file_is_imported();
    void huge_markdown_file_is_skipped();
    void rich_text_arrives_as_plain_text_data();
    void rich_text_arrives_as_plain_text();
    void several_formats_at_once_take_the_image();
    void image_data_that_is_no_qimage_inserts_nothing();
    void what_the_editor_accepts_data();
    void what_the_editor_accepts();
    void read_only_or_loading_editor_changes_nothing();
    void a_real_drop_event_reaches_the_editor();
};

// Follows one screenshot all the way: the file on disk, the link and image in the document, the
// cache entry, the image Qt is given to draw, and the undo step.
void TestPaste::pasted_screenshot_is_saved_and_drawn()
{
    Fixture f;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QApplication::clipboard()->setImage(screenshot());
    test_support::DiagCapture capture;
    f.editor->paste();
    const QStringList files = f.vault_files();
    QCOMPARE(files.size(), 1);
    const QString name = files.first();
    QVERIFY(name.startsWith("image_") && name.endsWith(".png"));
    // "image_" takes 6 characters and ".png" 4, so image_1700000000000.png, 23 long, gives mid(6,
    // 13), the 13 digits. Anything that is not a number turns into 0 and fails the next check, as
    // a numbered name would.
    const qint64 ms = name.mid(6, name.size() - 10).toLongLong();
    QVERIFY(ms >= before && ms <= QDateTime::currentMSecsSinceEpoch());
    // The file keeps the full size; the reductions checked further down concern the cache and the
    // document only.
    QCOMPARE(QImage(f.vault.file(name)).size(), QSize(1600, 900));

    const QString absolute = f.vault.file(name);
    // The raw text has one object character behind the link, which stands for the drawn image.
    // get_markdown_text() must leave it out, or it would end up in the saved note.
    QCOMPARE(f.editor->document()->toRawText(), "![[" + name + "]]" + QChar(QChar::ObjectReplacementCharacter));
    // The link holds the bare file name but the drawn image a complete file URL, so drawing does
    // not have to search for the file.
    QCOMPARE(f.drawn_names(), QStringList{QUrl::fromLocalFile(absolute).toString()});
    QCOMPARE(f.editor->get_markdown_text(), "![[" + name + "]]");
    // In the cache already, processed: drawing it needs no load.
    QCOMPARE(ImageHandler::get_cached_image(absolute)->width(), 1200);
    QVERIFY(capture.contains("DEBUG: Inserted image " + absolute));
    // The document has to be asked with the very URL the image carries as its name. The answer is
    // narrower than the cached image: 1600 on disk, 1200 in the cache, 800 here.
    const QImage drawn =
        f.editor->document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(absolute)).value<QImage>();
    QCOMPARE(drawn.width(), 800);
    // One undo step takes the link and the image away again; the file stays.
    f.editor->undo();
    // If the link and the image were two steps, one undo would take the image only and the link
    // would still be in the Markdown.
    QCOMPARE(f.editor->get_markdown_text(), QString());
}

void TestPaste::pasting_twice_numbers_the_name()
{
    Fixture f;
    const QByteArray png = image_files::encoded(4, 4);
    // Called directly because the name must be the same both times; two real pastes get their
    // names from the clock and would usually differ. The second call finds the name taken and
    // appends _1.
    f.editor->_save_and_insert_image(png, "image_1700000000000.png", QImage());
    f.editor->_save_and_insert_image(png, "image_1700000000000.png", QImage());
    // In this sort order "." comes before "_", so the name without a number is listed first.
    QCOMPARE(f.vault_files(), QStringList({"image_1700000000000.png", "image_1700000000000_1.png"}));
    QCOMPARE(f.editor->get_markdown_text(), QString("![[image_1700000000000.png]]![[image_1700000000000_1.png]]"));
}

void TestPaste::attachment_folder_setting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("folder");
    QTest::newRow("default") << "/" << ".";
    QTest::newRow("empty") << "" << ".";
    QTest::newRow("backslash") << "\\" << ".";
    QTest::newRow("blanks around") << "  /  " << ".";
    // The outer blanks and the last slash are dropped, and both missing levels are created: "
    // capturas/2024/ " becomes capturas/2024 below the vault.
    QTest::newRow("relative folder, created") << " capturas/2024/ " << "capturas/2024";
    QTest::newRow("leading slash stays in the vault") << "/imagenes" << "imagenes";
}

void TestPaste::attachment_folder_setting()
{
    QFETCH(QString, setting);
    QFETCH(QString, folder);
    Fixture f;
    // Written after the editor was built, so the editor has to take the folder from the setting as
    // it stands when pasting, not as it was at construction.
    app_settings::attachment_folder.write(setting);
    QApplication::clipboard()->setImage(screenshot());
    f.editor->paste();
    // A failing QCOMPARE leaves the function, which keeps first() on the next line from being
    // called on an empty list.
    QCOMPARE(f.vault_files(folder).size(), 1);
    QVERIFY(f.vault_files(folder).first().startsWith("image_"));
}

void TestPaste::image_in_another_attachment_folder_shows_when_reopened()
{
    Fixture f;
    app_settings::attachment_folder.write("capturas/2024");
    f.editor->_save_and_insert_image(image_files::encoded(30, 20), "plano.png", QImage());
    const QString saved = f.editor->get_markdown_text();
    // The link names only the file, not capturas/2024, so whoever reads the note later has to
    // search for it.
    QCOMPARE(saved, QString("![[plano.png]]"));
    // With the image still cached, the reopened editor could show it without ever finding the
    // file.
    ImageHandler::clear_cache();

    // Reopened in a note of a sub-folder, the link finds the file again.
    Editor reopened(f.vault.fm());
    // The base is a different folder from capturas/2024, so resolving the link against it alone
    // would not lead to the image.
    reopened.document()->setBaseUrl(QUrl::fromLocalFile(f.vault.file("notas") + "/"));
    reopened.setPlainText(saved);
    reopened.render_images();
    (void)reopened.document()->resource(QTextDocument::ImageResource, QUrl("plano.png"));
    // The call above starts the load, which may finish later. QTRY_COMPARE runs the event loop and
    // asks again until the image has its 30 by 20 pixels or the time is up.
    QTRY_COMPARE(reopened.document()->resource(QTextDocument::ImageResource, QUrl("plano.png")).value<QImage>().size(),
                 QSize(30, 20));
}

void TestPaste::dropped_image_name_is_free_wherever_the_link_looks()
{
    Fixture f;
    app_settings::attachment_folder.write("adjuntos_nuevos");
    // Another "diagrama.png" that the link would find first, and the note's own folder.
    image_files::write(f.vault.dir.path(), "assets/diagrama.png", 3, 3);
    // diagrama.png is taken in assets and diagrama_1.png in the vault's root, so the copy becomes
    // diagrama_2.png although adjuntos_nuevos itself is empty. Looking only there would keep
    // "diagrama.png", and the link would then show the other picture.
    image_files::write(f.vault.dir.path(), "diagrama_1.png", 3, 3);
    const QString dropped = f.drop_file("diagrama.png", image_files::encoded(9, 9));
    std::unique_ptr<QMimeData> data(urls_of({dropped}));
    f.editor->insert(data.get());
    QCOMPARE(f.vault_files("adjuntos_nuevos"), QStringList{"diagrama_2.png"});
    QCOMPARE(f.editor->get_markdown_text(), QString("![[diagrama_2.png]]"));
    QVERIFY(QFileInfo::exists(dropped)); // copied, not moved
}

void TestPaste::dropped_files_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("saved");
    QTest::newRow("two images and a text file")
        << QStringList{"a.png", "b.JPG", "notas.txt"} << "![[a.png]]![[b.JPG]]" << QStringList{"a.png", "b.JPG"};
    // "#", "[", "]" and "?" each become "_" while blanks stay: "mapa #1 [v2]?.png" turns into
    // "mapa _1 _v2__.png". The row needs a file system that allows such names, which Windows does
    // not.
    QTest::newRow("characters that break links")
        << QStringList{"mapa #1 [v2]?.png", "x|y.png"} << "![[mapa _1 _v2__.png]]![[x_y.png]]"
        << QStringList{"mapa _1 _v2__.png", "x_y.png"};
    QTest::newRow("a corrupt image is still copied")
        << QStringList{"rota.png"} << "![[rota.png]]" << QStringList{"rota.png"};
}

void TestPaste::dropped_files()
{
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QFETCH(QStringList, saved);
    Fixture f;
    QStringList paths;
    for (const QString &name : names) {
        // rota.png gets nine bytes that begin like a PNG but hold no picture. The length is given
        // so that it does not depend on how the literal ends. Other images are encoded in the
        // format their ending announces.
        const QByteArray bytes = name == "rota.png"    ? QByteArray("\x89PNG roto", 9)
                                 : name.endsWith(".txt") ? QByteArray("texto")
                                                         : image_files::encoded(6, 6, name.endsWith("JPG") ? "JPG" : "PNG");
        paths << f.drop_file(name, bytes);
    }
    std::unique_ptr<QMimeData> data(urls_of(paths));
    data->setText(paths.join("\n")); // file managers often add the paths as text: not inserted
    QVERIFY(f.editor->can_insert(data.get()));
    f.editor->insert(data.get());
    QCOMPARE(f.editor->get_markdown_text(), text);
    QStringList expected = saved;
    // vault_files() comes sorted by name, whereas the column lists the files in the order they
    // were dropped.
    expected.sort();
    QCOMPARE(f.vault_files(), expected);
    // This counts the corrupt file too: it cannot be decoded, yet it gets its link and its place
    // in the document like the others.
    QCOMPARE(f.drawn_names().size(), saved.size());
    for (const QString &name : f.drawn_names())
        QVERIFY(name.startsWith("file://"));
}

void TestPaste::dropped_markdown_file_is_imported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("note");     // the id written, empty for none
    QTest::addColumn<QByteArray>("saved"); // its bytes
    QTest::newRow("new note") << "Idea.md" << QByteArray("# Idea\n") << QStringList{} << "[[Idea]]" << "Idea.md"
                              << QByteArray("# Idea\n");
    // Idea.md and Idea_1.md exist, so the import counts on to Idea_2.md and the link follows the
    // name that was really used, not that of the dropped file.
    QTest::newRow("name taken") << "Idea.md" << QByteArray("otra") << QStringList{"Idea.md", "Idea_1.md"}
                                << "[[Idea_2]]" << "Idea_2.md" << QByteArray("otra");
    QTest::newRow("upper-case ending") << "README.MD" << QByteArray("hola") << QStringList{"README.md"}
                                       << "[[README_1]]" << "README_1.md" << QByteArray("hola");
    // Both kinds of line end are turned into "\n": "\r\n" counts as one break and a lone "\r" as
    // another, so "a\r\nb\rc" is saved as three lines.
    QTest::newRow("line ends as notes are read") << "crlf.md" << QByteArray("a\r\nb\rc") << QStringList{}
                                                 << "[[crlf]]" << "crlf.md" << QByteArray("a\nb\nc");
    // The byte 0xE9 opens a sequence of several bytes in UTF-8, and here nothing follows it, so
    // the text is invalid.
    QTest::newRow("not UTF-8 is skipped") << "latin.md" << QByteArray("caf\xe9") << QStringList{} << "" << ""
                                          << QByteArray();
}

void TestPaste::dropped_markdown_file_is_imported()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, existing);
    QFETCH(QString, link);
    QFETCH(QString, note);
    QFETCH(QByteArray, saved);
    Fixture f;
    for (const QString &e : existing)
        f.vault.write(e, "previa");
    test_support::DiagCapture capture;
    std::unique_ptr<QMimeData> data(urls_of({f.drop_file(name, bytes)}));
    f.editor->insert(data.get());
    QCOMPARE(f.editor->get_markdown_text(), link);
    // A row without a note expects the import to fail as a whole: the message is reported, no link
    // is inserted and no half-written file stays behind.
    if (note.isEmpty()) {
        QVERIFY(capture.contains("Error importing pasted note: Invalid UTF-8 data"));
        QCOMPARE(f.vault_files().size(), existing.size());
    } else {
        QCOMPARE(f.vault.read(note), saved);
    }
    for (const QString &e : existing)
        QCOMPARE(f.vault.read(e), QByteArray("previa"));
}

void TestPaste::huge_markdown_file_is_skipped()
{
    Fixture f;
    const QString path = f.drop_file("enorme.md", "# grande\n");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // 10 MiB are 10485760 bytes, so this is one byte more. ReadWrite opens the file without
    // emptying it first.
    QVERIFY(file.resize(10485761));
    file.close();
    test_support::DiagCapture capture;
    std::unique_ptr<QMimeData> data(urls_of({path}));
    // The path is offered as text as well, to show that a skipped file does not fall back to
    // having its path typed into the note.
    data->setText(path);
    f.editor->insert(data.get());
    QVERIFY(capture.contains("WARNING: skipped pasting huge file " + path));
    QCOMPARE(f.editor->get_markdown_text(), QString());
    QVERIFY(f.vault_files().isEmpty());
}

void TestPaste::rich_text_arrives_as_plain_text_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("web page with its text") << "<b>Hola</b> <i>mundo</i>" << "Hola mundo" << "Hola mundo";
    QTest::newRow("HTML only") << "<p><b>Solo</b> HTML</p>" << "" << "Solo HTML";
    // An object character from outside would look like a drawn image in this document, so it is
    // dropped on the way in; "\r\n" becomes one line break.
    QTest::newRow("line ends and stray object characters")
        << "" << QString("a\r\nb") + QChar(QChar::ObjectReplacementCharacter) << "a\nb";
}

void TestPaste::rich_text_arrives_as_plain_text()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    Fixture f;
    QMimeData data;
    // An empty column leaves the format out altogether; setText("") would still announce a text
    // format, and "HTML only" would no longer test what it says.
    if (!html.isEmpty())
        data.setHtml(html);
    if (!text.isEmpty())
        data.setText(text);
    f.editor->insert(&data);
    QCOMPARE(f.editor->get_markdown_text(), expected);
    QTextCursor c(f.editor->document());
    // charFormat() describes the character before the cursor, so position 1 asks about the first
    // letter, which is bold in the HTML rows. Without the property, no weight came along.
    c.setPosition(1);
    QVERIFY(!c.charFormat().hasProperty(QTextFormat::FontWeight));
    QVERIFY(f.vault_files().isEmpty());
}

void TestPaste::several_formats_at_once_take_the_image()
{
    Fixture f;
    QMimeData data;
    data.setImageData(screenshot());
    data.setHtml("<img src='x.png'>");
    data.setText("texto");
    data.setUrls({QUrl::fromLocalFile(f.drop_file("otra.png", image_files::encoded(2, 2)))});
    f.editor->insert(&data);
    // One file named by the clock means that the image data won: taking the URL would have saved
    // otra.png, and taking both would have left two files.
    QCOMPARE(f.vault_files().size(), 1);
    QVERIFY(f.vault_files().first().startsWith("image_"));
    QVERIFY(!f.editor->get_markdown_text().contains("texto"));
}

void TestPaste::image_data_that_is_no_qimage_inserts_nothing()
{
    Fixture f;
    QMimeData data;
    // The data still announces an image, but holds a QPixmap. The expected outcome is nothing at
    // all: no file, and no falling back to the text that is also there.
    data.setImageData(QPixmap(4, 4));
    data.setText("texto");
    f.editor->insert(&data);
    QCOMPARE(f.editor->get_markdown_text(), QString());
    QVERIFY(f.vault_files().isEmpty());
}

void TestPaste::what_the_editor_accepts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("image") << "image" << true;
    QTest::newRow("text") << "text" << true;
    QTest::newRow("empty text") << "empty" << false;
    QTest::newRow("html") << "html" << true;
    QTest::newRow("local file only") << "file" << true;
    QTest::newRow("note dragged from the tree") << "tree" << false;
}

void TestPaste::what_the_editor_accepts()
{
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    Fixture f;
    QMimeData data;
    if (kind == "image")
        data.setImageData(screenshot());
    else if (kind == "text")
        data.setText("x");
    else if (kind == "empty")
        data.setText("");
    else if (kind == "html")
        data.setHtml("<b>x</b>");
    else if (kind == "file")
        data.setUrls({QUrl::fromLocalFile(f.drop_file("a.png", image_files::encoded(2, 2)))});
    else
        data.setData(NoteTreeModel::MIME_TYPE, "a.md");
    QCOMPARE(f.editor->can_insert(&data), accepted);
    // The same data is asked about again, so a kind accepted a moment ago shows that read-only
    // alone is enough to refuse it.
    f.editor->setReadOnly(true);
    QVERIFY(!f.editor->can_insert(&data));
}

void TestPaste::read_only_or_loading_editor_changes_nothing()
{
    for (const QString &state : {QString("read mode"), QString("loading"), QString("locked")}) {
        Fixture f;
        // The text has to go in before the state is set, and each state gets its own Fixture so
        // that one does not cover for another.
        f.editor->setPlainText("texto");
        if (state == "read mode")
            f.editor->setReadOnly(true);
        else if (state == "loading")
            f.editor->set_loading_state(true);
        else
            f.editor->set_locked(true);
        QApplication::clipboard()->setImage(screenshot());
        f.editor->paste();
        // Both a copied image and an imported note would leave a file in the vault, so the empty
        // listing below rules out either.
        std::unique_ptr<QMimeData> files(
            urls_of({f.drop_file("a.png", image_files::encoded(2, 2)), f.drop_file("n.md", "# n")}));
        f.editor->insert(files.get());
        QMimeData text;
        text.setText("pegado");
        f.editor->insert(&text);
        // These commands do not pass through the paste hooks, so they have to respect the three
        // states by themselves.
        f.editor->insert_code_block();
        f.editor->generate_toc();
        f.editor->insert_table();
        QVERIFY2(f.vault_files().isEmpty(), qPrintable(state));
        // Compares the plain text, not the Markdown, so that a drawn image or table would be
        // noticed too.
        QCOMPARE(f.editor->toPlainText(), QString("texto"));
    }
}

void TestPaste::a_real_drop_event_reaches_the_editor()
{
    Fixture f;
    f.editor->resize(600, 400);
    f.editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.editor.get()));
    // The events keep only a pointer to the data, so it has to live until the drop has been
    // handled.
    std::unique_ptr<QMimeData> data(urls_of({f.drop_file("foto.png", image_files::encoded(8, 8))}));
    const QPoint at(50, 50);
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // A scroll area receives drags on its viewport, so the events go there and not to the editor
    // itself. Enter, move and drop follow in the order Qt delivers them in a real drag.
    QApplication::sendEvent(f.editor->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.editor->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.editor->viewport(), &drop);
    QCOMPARE(f.editor->get_markdown_text(), QString("![[foto.png]]"));
    QCOMPARE(f.vault_files(), QStringList{"foto.png"});
}

TANDU_TEST_MAIN(TestPaste)
#include "test_paste.moc"
