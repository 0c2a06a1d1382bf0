/*
 * Resolves a key to a file, decodes it, runs the processor and emits the outcome, all on a pool
 * thread. Each way through run ends in that emit, with a null image on failure, because the
 * handler takes the key out of its loading set only when the signal arrives.
 */
#include "app/ui/features/image_loader.h"

#include "app/ui/features/image_handler.h"
#include "app/utils/diagnostics.h"

#include <exception>

ImageLoader::ImageLoader(const QString &path_arg, Processor processor_arg, const QString &root_path_arg,
                         const QString &attachment_folder_arg)
    : path(path_arg), processor(processor_arg), root_path(root_path_arg), attachment_folder(attachment_folder_arg),
      loader_signals(new ImageLoaderSignals)
{
    setAutoDelete(true);
}

void ImageLoader::run()
{
    QImage image;
    try {
        const std::optional<QString> file = ImageHandler::find_image_file(path, root_path, attachment_folder);
        if (file) {
            image = ImageHandler::read_image(*file);
            if (!image.isNull() && processor)
                image = processor(image);
            if (image.isNull())
                diag(QStringLiteral("DEBUG: Failed to load QImage from %1").arg(*file));
        } else {
            diag(QStringLiteral("DEBUG: Could not find image %1 - Root: %2").arg(path, root_path));
        }
    } catch (const std::exception &e) {
        // Drops an image that was already decoded when the processor threw, so the failure is
        // delivered as a null image.
        image = QImage();
        diag(QStringLiteral("ERROR: Image load exception: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        image = QImage();
        diag(QStringLiteral("ERROR: Image load exception: unknown error"));
    }
    emit loader_signals->finished(path, image);
}
