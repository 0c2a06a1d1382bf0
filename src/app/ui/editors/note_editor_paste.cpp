// NoteEditor: what the clipboard and drops bring in. Images become PNG files of the vault linked
// from the note, image files are copied in the same way, Markdown files are imported as notes and
// linked, and everything else arrives as plain text, never as rich text.
#include "app/ui/editors/note_editor.h"

#include "app/storage/app_settings.h"
#include "app/storage/file_manager.h"
#include "app/storage/note_text.h"
#include "app/storage/vault_fs.h"
#include "app/ui/editors/table_handler.h"
#include "app/ui/features/image_handler.h"
#include "app/utils/diagnostics.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QUrl>
#include <stdexcept>

namespace {

constexpr qint64 max_imported_note_size = 10485760;
constexpr int max_note_name_tries = 1000;

bool is_image_extension(const QString &suffix)
{
    static const QStringList extensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                        QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("webp"),
                                        QStringLiteral("svg")};
    return extensions.contains(suffix.toLower());
}

// Characters that would break the wiki link or the image address: "#" and "?" start a fragment
// or a query, "|" ends the name in a wiki link, "[" and "]" end the link itself.
QString safe_file_name(QString name)
{
    for (const QChar c : {QLatin1Char('#'), QLatin1Char('?'), QLatin1Char('|'), QLatin1Char('['), QLatin1Char(']')})
        name.replace(c, QLatin1Char('_'));
    return name;
}

bool has_local_file(const QMimeData *source)
{
    if (!source->hasUrls())
        return false;
    const QList<QUrl> urls = source->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

} // namespace

bool NoteEditor::canInsertFromMimeData(const QMimeData *source) const
{
    if (!accepts_edits())
        return false;
    // Files dragged from a file manager may come as addresses only, without a text form.
    if (source->hasImage() || has_local_file(source))
        return true;
    return QTextEdit::canInsertFromMimeData(source);
}

void NoteEditor::insertFromMimeData(const QMimeData *source)
{
    // QTextEdit's own read-only guard is bypassed by a paste that reaches this override directly.
    if (!accepts_edits() || !source)
        return;

    if (source->hasImage()) {
        const QVariant data = source->imageData();
        if (data.metaType().id() == QMetaType::QImage) {
            const QImage image = data.value<QImage>();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            const QString name = QStringLiteral("image_%1.png").arg(QDateTime::currentMSecsSinceEpoch());
            _save_and_insert_image(png, name, image);
        }
        return;
    }

    if (source->hasUrls()) {
        bool processed = false;
        for (const QUrl &url : source->urls()) {
            if (!url.isLocalFile())
                continue;
            const QString path = url.toLocalFile();
            const QFileInfo info(path);
            const QString suffix = info.suffix().toLower();
            if (is_image_extension(suffix)) {
                processed = true;
                try {
                    // The same limits as the image loader: no device, no endless or giant file.
                    if (!ImageHandler::is_usable_file(path))
                        throw std::runtime_error("not a regular file of at most 100 MiB");
                    QFile file(path);
                    if (!file.open(QIODevice::ReadOnly))
                        throw std::runtime_error(file.errorString().toStdString());
                    const QByteArray bytes = file.readAll();
                    const QImage image = ImageHandler::read_image(path);
                    _save_and_insert_image(bytes, safe_file_name(info.fileName()), image);
                } catch (const std::exception &e) {
                    diag(QStringLiteral("Error reading pasted image file: %1").arg(QString::fromUtf8(e.what())));
                }
            } else if (suffix == QLatin1String("md")) {
                processed = true;
                _import_markdown_file(path);
            }
        }
        if (processed)
            return;
    }

    QString text;
    if (source->hasText())
        text = source->text();
    else if (source->hasHtml())
        text = QTextDocumentFragment::fromHtml(source->html()).toPlainText();
    else
        return;
    text = note_text::normalise_line_ends(text);
    // The character that stands for a drawn image would come back as an invisible box.
    text.remove(QChar::ObjectReplacementCharacter);
    if (text.isEmpty())
        return;
    fit_page_height(document()->characterCount() + text.size());
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    const int start = cursor.selectionStart();
    cursor.insertText(text);
    const int end = cursor.position();
    // Markdown that was cut or copied from a note shows its images and tables again.
    _draw_pasted_markdown(start, end);
    cursor.endEditBlock();
    setTextCursor(cursor);
    _rehighlight_line_at(start);
    ensureCursorVisible();
}

void NoteEditor::_draw_pasted_markdown(int start, int end)
{
    QTextCursor end_marker(document());
    end_marker.setPosition(end);
    render_images(start, end);
    render_tables(start, end_marker.position());
}

// A name that is free in every place the link can be resolved from: the attachment folder, the
// note's own folder and the fallback folders of the image loader. Otherwise the link of the new
// image could show another file of the same name found first.
QString NoteEditor::_free_image_name(const QString &folder, const QString &filename) const
{
    QStringList places{folder};
    const QUrl base = document()->baseUrl();
    if (base.isLocalFile())
        places << QDir::cleanPath(base.toLocalFile());
    for (const QString &f : ImageHandler::fallback_folders(fm->root_path, folder)) {
        if (!places.contains(f))
            places << f;
    }
    const auto [stem, ext] = vault_fs::split_ext(filename);
    const auto taken = [&](const QString &name) {
        return std::any_of(places.begin(), places.end(),
                           [&](const QString &place) { return vault_fs::entry_exists(QDir(place).filePath(name)); });
    };
    QString candidate = filename;
    for (int counter = 1; taken(candidate) && counter < 100000; ++counter)
        candidate = stem + QLatin1Char('_') + QString::number(counter) + ext;
    return candidate;
}

void NoteEditor::_save_and_insert_image(const QByteArray &data, const QString &filename, const QImage &image)
{
    if (!fm)
        return;
    QString absolute;
    QTextCursor cursor = textCursor();
    try {
        const QString setting = app_settings::attachment_folder.read().trimmed();
        const bool at_root = setting.isEmpty() || setting == QLatin1String("/") || setting == QLatin1String("\\");
        const QString folder = at_root ? QStringLiteral(".") : setting;
        const QString name = _free_image_name(ImageHandler::attachment_folder(fm->root_path), filename);
        const QString relative = fm->save_image(data, name, folder);
        absolute = QDir::cleanPath(QDir(fm->root_path).filePath(relative));
        if (!image.isNull())
            ImageHandler::cache_image(absolute, ImageHandler::process_image_static(image));
        cursor.beginEditBlock();
        const int start = cursor.selectionStart();
        cursor.insertText(QStringLiteral("![[%1]]").arg(QFileInfo(absolute).fileName()), QTextCharFormat());
        TableHandler::keep_apart_from_tables(cursor, start);
    } catch (const std::exception &e) {
        diag(QStringLiteral("Error processing pasted image: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    try {
        if (image.isNull())
            diag(QStringLiteral("WARNING: Pasted image object is null or invalid."));
        // Named by its file address: "#" or "?" in a name would otherwise be read as parts of an address.
        QTextImageFormat format;
        format.setName(QUrl::fromLocalFile(absolute).toString());
        const int position = cursor.position();
        cursor.insertImage(format);
        QTextCursor at(document());
        at.setPosition(position);
        _track_image(at, absolute);
        diag(QStringLiteral("DEBUG: Inserted image %1").arg(absolute));
    } catch (const std::exception &e) {
        diag(QStringLiteral("ERROR inserting QImage content: %1").arg(QString::fromUtf8(e.what())));
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void NoteEditor::_import_markdown_file(const QString &path)
{
    if (!fm)
        return;
    try {
        const QFileInfo info(path);
        if (info.size() > max_imported_note_size) {
            diag(QStringLiteral("WARNING: skipped pasting huge file %1").arg(path));
            return;
        }
        // Read as notes are read: line ends normalised, only UTF-8 text.
        const note_text::ReadResult read = note_text::read(path);
        if (read.status == note_text::ReadStatus::missing)
            throw std::runtime_error("No such file");
        if (read.status != note_text::ReadStatus::ok)
            throw std::runtime_error(read.error.toStdString());

        const QString stem = info.fileName().chopped(3); // ".md" in any case
        QString id = stem + QStringLiteral(".md");
        int tries = 1;
        while (vault_fs::entry_exists(fm->get_abs_path(id))) {
            if (tries >= max_note_name_tries) {
                diag(QStringLiteral("ERROR: Could not find unique filename after 1000 tries."));
                return;
            }
            id = stem + QStringLiteral("_%1.md").arg(tries);
            ++tries;
        }
        if (!fm->save_note(id, read.text))
            throw std::runtime_error(QStringLiteral("could not save %1").arg(id).toStdString());
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        const int start = cursor.selectionStart();
        cursor.insertText(QStringLiteral("[[%1]]").arg(id.chopped(3)));
        TableHandler::keep_apart_from_tables(cursor, start);
        cursor.endEditBlock();
        setTextCursor(cursor);
    } catch (const std::exception &e) {
        diag(QStringLiteral("Error importing pasted note: %1").arg(QString::fromUtf8(e.what())));
    }
}
