#include "app/ui/features/image_handler.h"

#include "app/utils/diagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <exception>

// ---- cache -------------------------------------------------------------------------------------

QThreadPool *ImageHandler::get_thread_pool()
{
    if (!_thread_pool) {
        // Owned by the application, so its threads are waited for when the application object goes;
        // a load never takes long, since files over max_file_size are not read.
        _thread_pool = new QThreadPool(QCoreApplication::instance());
        _thread_pool->setMaxThreadCount(4);
    }
    return _thread_pool;
}

std::optional<QImage> ImageHandler::get_cached_image(const QString &path)
{
    const auto it = _image_cache.constFind(path);
    if (it == _image_cache.constEnd())
        return std::nullopt;
    return *it;
}

bool ImageHandler::is_loading(const QString &path)
{
    return _loading_images.contains(path);
}

// Eviction follows the order of storing, not of use: reading an image does not protect it.
void ImageHandler::cache_image(const QString &image_id, const QImage &image)
{
    while (_image_cache.size() >= _max_cached_images) {
        if (_image_cache_order.isEmpty())
            break;
        _image_cache.remove(_image_cache_order.takeFirst());
    }
    _image_cache.insert(image_id, image);
    _image_cache_order.append(image_id);
}

void ImageHandler::clear_cache()
{
    _image_cache.clear();
    _image_cache_order.clear();
}

void ImageHandler::mark_loading(const QString &path)
{
    _loading_images.insert(path);
}

void ImageHandler::mark_finished(const QString &path)
{
    _loading_images.remove(path);
}

QImage ImageHandler::process_image_static(const QImage &image)
{
    if (image.width() > max_image_width)
        return image.scaledToWidth(max_image_width, Qt::SmoothTransformation);
    return image;
}

ImageLoadNotifier *ImageHandler::notifier()
{
    static QPointer<ImageLoadNotifier> instance;
    if (!instance)
        instance = new ImageLoadNotifier;
    return instance;
}

void ImageHandler::load_async(const QString &path, const QString &root_path, Callback callback, QObject *receiver)
{
    mark_loading(path);
    const QString attachment = root_path.isEmpty() ? QString() : attachment_folder(root_path);
    auto *loader = new ImageLoader(path, &ImageHandler::process_image_static, root_path, attachment);
    ImageLoaderSignals *carrier = loader->loader_signals;
    const QPointer<QObject> guard(receiver);
    const bool has_receiver = receiver != nullptr;
    // The handler, not the requester, ends the loading state: a requester gone meanwhile (a closed
    // tab) must not leave the key "loading" for every other editor.
    QObject::connect(
        carrier, &ImageLoaderSignals::finished, carrier,
        [carrier, guard, has_receiver, callback = std::move(callback)](const QString &key, const QImage &image) {
            mark_finished(key);
            if (callback && (!has_receiver || guard))
                callback(key, image);
            emit notifier()->image_loaded(key, image);
            carrier->deleteLater();
        },
        Qt::QueuedConnection);
    get_thread_pool()->start(loader);
}

// ---- files -------------------------------------------------------------------------------------

QString ImageHandler::attachment_folder(const QString &root_path)
{
    return QDir::cleanPath(QDir(root_path).filePath(EmbedResolver::attachment_folder_id()));
}

QStringList ImageHandler::fallback_folders(const QString &root_path, const QString &attachment)
{
    if (root_path.isEmpty())
        return {};
    const QString root = QDir::cleanPath(root_path);
    const QString attachment_abs = QDir::cleanPath(attachment);
    QString attachment_id;
    if (!attachment.isEmpty() && attachment_abs != root) {
        attachment_id = attachment_abs.startsWith(root + u'/') ? attachment_abs.mid(root.size() + 1) : attachment_abs;
    }
    QStringList folders;
    for (const QString &id : EmbedResolver::fallback_folder_ids(attachment_id))
        folders << (id.isEmpty() ? root : QDir::cleanPath(QDir(root).filePath(id)));
    return folders;
}

bool ImageHandler::is_local_key(const QString &path)
{
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return true;
    // "C:/x.png" reads as scheme "c"; a real address has a longer scheme followed by ":".
    const QUrl url(path);
    return url.scheme().size() <= 1;
}

bool ImageHandler::is_usable_file(const QString &path)
{
    return EmbedResolver::is_usable_file(path);
}

std::optional<QString> ImageHandler::find_image_file(const QString &path, const QString &root_path,
                                                     const QString &attachment)
{
    if (path.isEmpty() || !is_local_key(path))
        return std::nullopt;
    const QString local = path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(path).toLocalFile() : path;
    if (is_usable_file(local))
        return local;
    const QString name = QFileInfo(local).fileName();
    if (name.isEmpty())
        return std::nullopt;
    for (const QString &folder : fallback_folders(root_path, attachment)) {
        const QString candidate = QDir(folder).filePath(name);
        if (is_usable_file(candidate))
            return candidate;
    }
    return std::nullopt;
}

QImage ImageHandler::read_image(const QString &file)
{
    QImageReader reader(file);
    // Photos from phones and cameras are stored sideways with an orientation tag.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > max_image_width && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const int height = std::max(1, int(qRound64(qint64(size.height()) * max_image_width / double(size.width()))));
        reader.setScaledSize(QSize(max_image_width, height));
    }
    QImage image = reader.read();
    // Qt scales an image with a palette within that palette: a flat colour of a two-colour PNG comes
    // out as dots of the palette's two colours. Every image is shown at some other size, so it is
    // kept in full colour from the start.
    if (image.colorCount() > 0)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}
