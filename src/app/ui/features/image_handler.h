#pragma once

#include "app/storage/embed_resolver.h"
#include "app/ui/features/image_loader.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QThreadPool;

// Tells every editor that an image has finished loading, whichever editor asked for it, so that
// editors answered with a placeholder while another editor's load ran can show the image too.
class ImageLoadNotifier : public QObject {
    Q_OBJECT
signals:
    void image_loaded(const QString &path, const QImage &image);
};

// The process-wide store of decoded images shared by every note editor, and their background
// loading. No instances: all state belongs to the class and is used on the GUI thread only; the
// pool threads only find, decode and scale, so no lock is needed.
class ImageHandler {
public:
    ImageHandler() = delete;

    using Callback = std::function<void(const QString &path, const QImage &image)>;

    static constexpr int _max_cached_images = 100;
    static constexpr int max_image_width = 1200;
    // Larger files, and anything that is not a regular file (a FIFO, a device), count as missing:
    // a note may name any path, and no reference may hang a pool thread or exhaust memory.
    static constexpr qint64 max_file_size = EmbedResolver::max_file_size;

    static QThreadPool *get_thread_pool();
    static std::optional<QImage> get_cached_image(const QString &path);
    static bool is_loading(const QString &path);
    static void cache_image(const QString &image_id, const QImage &image);
    static void clear_cache();
    static void mark_loading(const QString &path);
    static void mark_finished(const QString &path);
    static QImage process_image_static(const QImage &image);

    // Starts a background load of the key. On the GUI thread, later: the key leaves the loading set,
    // callback(path, image) runs unless `receiver` was given and has been destroyed meanwhile, and
    // notifier() announces the image. The attachment folder is read from the settings here.
    static void load_async(const QString &path, const QString &root_path, Callback callback,
                           QObject *receiver = nullptr);

    static ImageLoadNotifier *notifier();

    // The folders searched by file name when a key names no usable file: EmbedResolver's fallback
    // folders (root/"images", root/"adjuntos", root/"Adjuntos", root/"assets", the root itself, then
    // the attachment folder when it is another one), as absolute paths. Empty without a root.
    static QStringList fallback_folders(const QString &root_path, const QString &attachment_folder);
    // The configured attachment folder, absolute: the setting trimmed, "", "/" and "\" meaning the
    // root, anything else taken below the root (leading separators dropped).
    static QString attachment_folder(const QString &root_path);
    // The file a key is drawn from: the key itself when it is a usable file, else the first usable
    // file of its name in the fallback folders. A web address never resolves to a local file. The
    // editor hands the loader keys it has already resolved (NoteEditor::resolve_embed); this search
    // serves the names it did not draw itself, such as a pasted image's path.
    static std::optional<QString> find_image_file(const QString &path, const QString &root_path,
                                                  const QString &attachment_folder);
    // A regular file (links followed) of at most max_file_size bytes.
    static bool is_usable_file(const QString &path);
    // Whether a key names a local file at all (as opposed to a web or data address).
    static bool is_local_key(const QString &path);

    // Decodes a file; wide images are decoded straight to the processed width where the format
    // allows it (JPEG, SVG), so a huge photo never needs its full size in memory.
    static QImage read_image(const QString &file);

    // For tests and diagnostics.
    static QStringList cache_order() { return _image_cache_order; }
    static int cache_size() { return int(_image_cache.size()); }

private:
    static inline QHash<QString, QImage> _image_cache;
    static inline QStringList _image_cache_order;
    static inline QSet<QString> _loading_images;
    static inline QThreadPool *_thread_pool = nullptr;
};
