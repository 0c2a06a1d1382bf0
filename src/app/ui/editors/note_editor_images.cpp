// NoteEditor: images drawn after their Markdown references, their loading through the shared
// cache, image zoom, the images of a selection and the removal of their files from disk.
//
// A drawn image is one U+FFFC whose format names the image; the document asks loadResource for it.
// Sizes are not set on the formats: the document receives each image already scaled to its shown
// width (at most 800 pixels times the zoom). Changing formats would be an edit of the note: it would
// enter the undo history and mark the note changed each time an image arrives or the zoom changes.
#include "app/ui/editors/note_editor.h"

#include "app/storage/file_manager.h"
#include "app/storage/vault_fs.h"
#include "app/themes/theme_manager.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/editors/block_states.h"
#include "app/ui/editors/table_handler.h"
#include "app/ui/features/image_handler.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>
#include <exception>

namespace {

struct ImageReference {
    qsizetype start = 0; // in the line
    qsizetype end = 0;   // just after the closing ")" or "]]"
    QString name;
};

const QRegularExpression &standard_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("!\\[.*?\\]\\((.*?)\\)"));
    return pattern;
}

const QRegularExpression &wiki_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("!\\[\\[(.*?)\\]\\]"));
    return pattern;
}

QString wiki_name(const QString &inner)
{
    const qsizetype bar = inner.indexOf(QLatin1Char('|'));
    return (bar >= 0 ? inner.left(bar) : inner).trimmed();
}

// The references of one line (or of a whole text), standard form first, then wiki form.
QList<ImageReference> references_in(const QString &text)
{
    QList<ImageReference> refs;
    if (!text.contains(QLatin1String("![")))
        return refs;
    for (auto it = standard_pattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        refs << ImageReference{m.capturedStart(0), m.capturedEnd(0), m.captured(1)};
    }
    for (auto it = wiki_pattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        refs << ImageReference{m.capturedStart(0), m.capturedEnd(0), wiki_name(m.captured(1))};
    }
    return refs;
}

bool is_drawn_image_at(const QTextBlock &block, qsizetype offset)
{
    const QString text = block.text();
    if (offset >= text.size() || text.at(offset) != QChar::ObjectReplacementCharacter)
        return false;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const int start = f.position() - block.position();
        if (offset >= start && offset < start + f.length())
            return f.charFormat().isImageFormat();
    }
    return false;
}

bool has_image_extension(const QString &path)
{
    static const QStringList extensions{QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                        QStringLiteral(".gif"), QStringLiteral(".bmp"), QStringLiteral(".webp"),
                                        QStringLiteral(".svg")};
    const QString lower = path.toLower();
    return std::any_of(extensions.begin(), extensions.end(), [&](const QString &e) { return lower.endsWith(e); });
}

} // namespace

QStringList NoteEditor::image_names(const QString &text)
{
    QStringList names;
    for (const ImageReference &ref : references_in(text))
        names << ref.name;
    return names;
}

// ---- keys --------------------------------------------------------------------------------------

QString NoteEditor::image_key_for_url(const QUrl &url)
{
    if (url.isLocalFile())
        return QDir::cleanPath(url.toLocalFile());
    if (url.scheme().isEmpty())
        return QDir::cleanPath(url.path());
    return url.adjusted(QUrl::NormalizePathSegments).toString();
}

// Resolved exactly as the document resolves an image format's name, so that preloading, the
// cache and loadResource agree on the key.
QString NoteEditor::image_key_for_name(const QString &name) const
{
    return image_key_for_url(document()->baseUrl().resolved(QUrl(name)));
}

// ---- drawing -----------------------------------------------------------------------------------

void NoteEditor::render_images(int start_pos, int end_pos)
{
    QTextDocument *doc = document();
    const int doc_end = doc->characterCount() - 1;
    start_pos = std::clamp(start_pos, 0, doc_end);
    end_pos = end_pos < 0 ? doc_end : std::clamp(end_pos, start_pos, doc_end);
    // The line the previous chunk ended in may hold references completed only now.
    if (is_loading && !_deferred_images.isNull())
        start_pos = std::min(start_pos, _deferred_images.position());
    _deferred_images = QTextCursor();

    const QTextBlock first = doc->findBlock(start_pos);
    const QTextBlock last = doc->findBlock(end_pos);
    const std::vector<bool> code = _code_lines(first, last);
    const QTextBlock doc_last = doc->lastBlock();

    struct Insert {
        int position;
        QString name;
    };
    std::vector<Insert> inserts;
    size_t index = 0;
    for (QTextBlock b = first; b.isValid(); b = b.next(), ++index) {
        if (is_loading && more_chunks_pending && b == doc_last && b.length() > 1) {
            _deferred_images = QTextCursor(b);
            break;
        }
        if (!code.at(index)) {
            for (const ImageReference &ref : references_in(b.text())) {
                const int from = b.position() + int(ref.start);
                const int to = b.position() + int(ref.end);
                if (from < start_pos || to > end_pos || is_drawn_image_at(b, ref.end))
                    continue;
                inserts.push_back({to, ref.name});
            }
        }
        if (b == last)
            break;
    }
    if (inserts.empty())
        return;
    // From the last to the first, so the earlier positions stay valid.
    std::stable_sort(inserts.begin(), inserts.end(), [](const Insert &a, const Insert &b) { return a.position > b.position; });
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const Insert &insert : inserts) {
        cursor.setPosition(insert.position);
        QTextImageFormat format;
        format.setName(insert.name);
        cursor.insertImage(format);
        QTextCursor at(doc);
        at.setPosition(insert.position);
        _track_image(at, image_key_for_name(insert.name));
    }
    cursor.endEditBlock();
}

void NoteEditor::_track_image(const QTextCursor &at_image, const QString &key)
{
    _image_positions[key].append(at_image);
}

QImage NoteEditor::_get_placeholder_image() const
{
    static QHash<QString, QImage> placeholders;
    const auto found = placeholders.constFind(current_theme);
    if (found != placeholders.constEnd())
        return *found;
    const EditorColors &colors = ThemeManager::get_colors(current_theme).editor;
    QImage image(600, 100, QImage::Format_ARGB32);
    image.fill(colors.image_placeholder);
    QPainter painter(&image);
    painter.setPen(colors.image_placeholder_text);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Cargando imagen..."));
    painter.end();
    placeholders.insert(current_theme, image);
    return image;
}

// Shown at most 800 pixels wide, and never wider than the text column: an image that does not fit
// beside its (hidden) reference goes to a line of its own, and Qt then gives the line it left the
// image's height too, a blank as tall as the picture. The zoom applies on top.
QImage NoteEditor::_display_image(const QImage &image) const
{
    if (image.isNull())
        return image;
    int limit = 800;
    const qreal column = document()->textWidth();
    if (column > 0)
        limit = std::clamp(int(column) - image_line_slack, 16, limit);
    const int width = int(std::min(image.width(), limit) * image_scale);
    if (width <= 0 || width == image.width())
        return image;
    return image.scaledToWidth(width, Qt::SmoothTransformation);
}

QVariant NoteEditor::loadResource(int type, const QUrl &name)
{
    // Data addresses carry their image; the document decodes them itself.
    if (type != QTextDocument::ImageResource || name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        return QTextEdit::loadResource(type, name);
    // A web address is never fetched and never taken for a local file of the same name.
    if (!name.isLocalFile() && !name.scheme().isEmpty())
        return _get_placeholder_image();
    const QString key = image_key_for_url(name);
    const std::optional<QImage> cached = ImageHandler::get_cached_image(key);
    if (cached && !cached->isNull())
        return _display_image(*cached);
    _waiting_images.insert(key);
    if (!ImageHandler::is_loading(key))
        _start_async_image_load(key);
    return _get_placeholder_image();
}

void NoteEditor::_start_async_image_load(const QString &path)
{
    ImageHandler::load_async(
        path, fm ? fm->root_path : QString(),
        [this](const QString &key, const QImage &image) { _on_image_loaded(key, image); }, this);
}

void NoteEditor::_on_image_loaded(const QString &path, const QImage &image)
{
    ImageHandler::mark_finished(path);
    ImageHandler::cache_image(path, image);
    _show_loaded_image(path, image);
}

void NoteEditor::_show_loaded_image(const QString &key, const QImage &image)
{
    _waiting_images.remove(key);
    // A null image stays null: the document draws it as the broken-image symbol.
    const QImage shown = _display_image(image);
    document()->addResource(QTextDocument::ImageResource, QUrl::fromLocalFile(key), shown);
    document()->addResource(QTextDocument::ImageResource, QUrl(key), shown);
    _relayout_images(key);
    viewport()->update();
}

// Only the characters that show this image are laid out again, not the whole document.
void NoteEditor::_relayout_images(const QString &key)
{
    const auto found = _image_positions.find(key);
    if (found == _image_positions.end())
        return;
    QTextDocument *doc = document();
    QList<QTextCursor> &cursors = *found;
    for (auto it = cursors.begin(); it != cursors.end();) {
        const int position = it->position();
        const QTextBlock block = doc->findBlock(position);
        if (it->isNull() || !is_drawn_image_at(block, position - block.position())) {
            it = cursors.erase(it); // the image was deleted
            continue;
        }
        doc->markContentsDirty(position, 1);
        ++it;
    }
    if (cursors.isEmpty())
        _image_positions.erase(found);
}

void NoteEditor::update_image_sizes()
{
    QTextDocument *doc = document();
    QSet<QString> done;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (!block.text().contains(QChar::ObjectReplacementCharacter))
            continue;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            const QUrl url = doc->baseUrl().resolved(QUrl(name));
            if (!url.isLocalFile() && !url.scheme().isEmpty())
                continue;
            const QString key = image_key_for_url(url);
            if (done.contains(key))
                continue;
            done.insert(key);
            const std::optional<QImage> cached = ImageHandler::get_cached_image(key);
            if (cached && !cached->isNull()) {
                const QImage shown = _display_image(*cached);
                doc->addResource(QTextDocument::ImageResource, url, shown);
                doc->addResource(QTextDocument::ImageResource, QUrl::fromLocalFile(key), shown);
                doc->addResource(QTextDocument::ImageResource, QUrl(key), shown);
            } else if (!_waiting_images.contains(key) && !(cached && cached->isNull())) {
                // Gone from the cache since it was drawn: loaded again, then shown at the new size.
                _waiting_images.insert(key);
                if (!ImageHandler::is_loading(key))
                    _start_async_image_load(key);
            }
        }
    }
    doc->markContentsDirty(0, doc->characterCount());
    viewport()->update();
}

void NoteEditor::imageZoomIn()
{
    image_scale *= 1.1;
    update_image_sizes();
}

void NoteEditor::imageZoomOut()
{
    image_scale /= 1.1;
    update_image_sizes();
}

void NoteEditor::clear_image_cache()
{
    ImageHandler::clear_cache();
}

// ---- preloading --------------------------------------------------------------------------------

void NoteEditor::preload_images(const QStringList &paths, std::function<void()> on_finish_callback)
{
    QStringList keys;
    for (const QString &path : paths) {
        const QUrl url = document()->baseUrl().resolved(QUrl(path));
        if (!url.isLocalFile() && !url.scheme().isEmpty())
            continue; // never loaded: nothing to wait for
        const QString key = image_key_for_url(url);
        const std::optional<QImage> cached = ImageHandler::get_cached_image(key);
        if ((cached && !cached->isNull()) || keys.contains(key))
            continue;
        keys << key;
    }
    ++_preload.generation;
    if (keys.isEmpty()) {
        _preload.callback = {};
        if (on_finish_callback)
            on_finish_callback();
        return;
    }
    _preload.expected = int(keys.size());
    _preload.arrived = 0;
    _preload.callback = std::move(on_finish_callback);
    diag(QStringLiteral("DEBUG NoteEditor: Starting preload for %1 images.").arg(keys.size()));
    const quint64 generation = _preload.generation;
    for (const QString &key : std::as_const(keys)) {
        ImageHandler::load_async(
            key, fm ? fm->root_path : QString(),
            [this, generation](const QString &path, const QImage &image) {
                if (generation == _preload.generation) {
                    _on_preload_single_finished(path, image);
                } else {
                    // A preload given up for a newer one: its image is still worth keeping.
                    ImageHandler::cache_image(path, image);
                }
            },
            this);
    }
}

void NoteEditor::_on_preload_single_finished(const QString &path, const QImage &image)
{
    ImageHandler::mark_finished(path);
    ImageHandler::cache_image(path, image);
    ++_preload.arrived;
    if (_preload.arrived >= _preload.expected && _preload.callback) {
        diag(QStringLiteral("DEBUG NoteEditor: Preload finished. Triggering callback."));
        const std::function<void()> callback = std::move(_preload.callback);
        _preload.callback = {};
        callback();
    }
}

// ---- images of a selection ---------------------------------------------------------------------

QStringList NoteEditor::get_selected_images(const QTextCursor &cursor) const
{
    QStringList files;
    const QTextDocument *doc = document();
    const int start = std::min(cursor.anchor(), cursor.position());
    const int end = std::max(cursor.anchor(), cursor.position());
    if (start == end)
        return files;
    const QString root = fm ? fm->root_path : QString();
    const QString attachment = root.isEmpty() ? QString() : ImageHandler::attachment_folder(root);
    const QTextBlock last = doc->findBlock(end);
    for (QTextBlock block = doc->findBlock(start); block.isValid(); block = block.next()) {
        if (block.text().contains(QChar::ObjectReplacementCharacter)) {
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.position() + f.length() <= start || f.position() >= end || !f.charFormat().isImageFormat())
                    continue;
                const QUrl url = doc->baseUrl().resolved(QUrl(f.charFormat().toImageFormat().name()));
                if (!url.isLocalFile() && !url.scheme().isEmpty())
                    continue; // a web address names no file of ours
                const std::optional<QString> file =
                    ImageHandler::find_image_file(image_key_for_url(url), root, attachment);
                if (file) {
                    const QString absolute = QFileInfo(*file).absoluteFilePath();
                    if (!files.contains(absolute))
                        files << absolute;
                }
            }
        }
        if (block == last)
            break;
    }
    return files;
}

bool NoteEditor::cursor_contains_image(const QTextCursor &cursor) const
{
    return !get_selected_images(cursor).isEmpty();
}

QStringList NoteEditor::_deletable_images(const QTextCursor &cursor) const
{
    QStringList files;
    if (!fm)
        return files;
    for (const QString &file : get_selected_images(cursor)) {
        if (has_image_extension(file) && vault_fs::is_inside(QDir::cleanPath(file), fm->root_path, false))
            files << file;
    }
    return files;
}

// Asks before a Backspace or Delete that removes drawn images deletes their files; false when the
// user refused (the key is then dropped).
bool NoteEditor::_confirm_image_deletion(const QTextCursor &range)
{
    const QStringList files = _deletable_images(range);
    if (files.isEmpty())
        return true;
    const QString message =
        files.size() == 1
            ? QStringLiteral("¿Estás seguro de que quieres eliminar esta imagen del disco? Esta acción no se puede deshacer.")
            : QStringLiteral("¿Estás seguro de que quieres eliminar la(s) imagen(es) seleccionada(s) del disco? Esta "
                             "acción no se puede deshacer.");
    if (!ModernConfirm::show(this, QStringLiteral("Eliminar Imagen del Disco"), message))
        return false;
    for (const QString &file : files) {
        try {
            fm->delete_item(file);
            diag(QStringLiteral("DEBUG: Deleted image file %1").arg(file));
        } catch (const std::exception &e) {
            diag(QStringLiteral("ERROR deleting image %1: %2").arg(file, QString::fromUtf8(e.what())));
        }
    }
    return true;
}

// A selection that holds a drawn image also holds its whole reference (hidden outside the line
// being edited), so that copy, cut and drag carry the image as its Markdown.
void NoteEditor::_include_whole_references()
{
    if (_adjusting_selection)
        return;
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QTextBlock block = document()->findBlock(start);
    const int offset = start - block.position();
    int new_start = start;
    for (const ImageReference &ref : references_in(block.text())) {
        const int image = block.position() + int(ref.end);
        if (ref.start < offset && ref.end >= offset && image < end && is_drawn_image_at(block, ref.end))
            new_start = std::min(new_start, block.position() + int(ref.start));
    }
    if (new_start == start)
        return;
    const bool anchor_first = cursor.anchor() == start;
    QTextCursor adjusted(document());
    adjusted.setPosition(anchor_first ? new_start : end);
    adjusted.setPosition(anchor_first ? end : new_start, QTextCursor::KeepAnchor);
    _adjusting_selection = true;
    setTextCursor(adjusted);
    _adjusting_selection = false;
}

// ---- fenced code -------------------------------------------------------------------------------

std::vector<bool> NoteEditor::_code_lines(const QTextBlock &first, const QTextBlock &last)
{
    static const QString fence = QStringLiteral("```");
    QTextDocument *doc = document();
    // Once the highlighter has been over the blocks (every block outside a load), their states say
    // it, and only the range is looked at: a paste costs its own lines, not the note's.
    if (!is_loading) {
        _fence_checkpoints.clear();
        std::vector<bool> flags;
        bool highlighted = true;
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            const int state = b.userState();
            if (state == block_state::unhighlighted) {
                highlighted = false;
                break;
            }
            flags.push_back(block_state::part_of_code(state));
            if (b == last)
                break;
        }
        if (highlighted)
            return flags;
    }
    QTextBlock block = doc->begin();
    bool inside = false;
    const int first_number = first.blockNumber();
    for (auto it = _fence_checkpoints.rbegin(); it != _fence_checkpoints.rend(); ++it) {
        const QTextBlock resume = doc->findBlock(it->before.position()).next();
        if (resume.isValid() && resume.blockNumber() <= first_number) {
            block = resume;
            inside = it->inside;
            break;
        }
    }
    const QTextBlock doc_last = doc->lastBlock();
    auto remember = [&](const QTextBlock &b) {
        if (!is_loading || !b.previous().isValid())
            return;
        QTextCursor before(doc);
        before.setPosition(b.position() - 1);
        _fence_checkpoints.push_back(FenceCheckpoint{before, inside});
        if (_fence_checkpoints.size() > 4)
            _fence_checkpoints.erase(_fence_checkpoints.begin());
    };
    std::vector<bool> flags;
    bool collecting = false;
    for (; block.isValid(); block = block.next()) {
        if (block == first) {
            collecting = true;
            remember(block);
        }
        if (block == doc_last && block != first)
            remember(block);
        // The highlighter's rule: "```" at column 0 opens a block outside one; inside, a line that
        // is "```" once trimmed closes it; fences and everything between are code.
        const QString text = block.text();
        bool code = false;
        if (!inside && text.startsWith(fence)) {
            inside = true;
            code = true;
        } else if (inside) {
            code = true;
            if (text.trimmed() == fence)
                inside = false;
        }
        if (collecting)
            flags.push_back(code);
        if (block == last)
            break;
    }
    return flags;
}
