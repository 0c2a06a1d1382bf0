// NoteEditor: images drawn after their Markdown references, their loading through the shared
// cache, image zoom, the images of a selection and the removal of their files from disk.
//
// A drawn image is one U+FFFC whose format names the image; the document asks loadResource for it.
// Sizes are not set on the formats: the document receives each image already scaled to its shown
// width (at most 800 pixels times the zoom). Changing formats would be an edit of the note: it would
// enter the undo history and mark the note changed each time an image arrives or the zoom changes.
#include "app/ui/editors/note_editor.h"

#include "app/storage/file_manager.h"
#include "app/storage/vault_file_index.h"
#include "app/storage/vault_fs.h"
#include "app/themes/theme_manager.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/editors/block_states.h"
#include "app/ui/editors/embed_box.h"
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

// The file name of a wiki reference and, when its suffix is a size, the size ("rojo.png#icon|160"):
// one file drawn at two sizes is two images, and an alias ("|mi foto") is no part of the name.
QString wiki_name(const QString &inner)
{
    const qsizetype bar = inner.indexOf(QLatin1Char('|'));
    QString name = (bar >= 0 ? inner.left(bar) : inner).trimmed();
    const EmbedTarget target = EmbedTarget::parse(inner);
    if (target.has_size()) {
        name += QLatin1Char('|') + QString::number(target.width);
        if (target.height > 0)
            name += QLatin1Char('x') + QString::number(target.height);
    }
    return name;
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
    const QUrl url = document()->baseUrl().resolved(QUrl(name));
    if (const auto found = _embeds.constFind(url); found != _embeds.constEnd())
        return _embed_key(url);
    return image_key_for_url(url);
}

QString NoteEditor::embed_context() const
{
    QString folder;
    const QUrl base = document()->baseUrl();
    if (fm && base.isLocalFile()) {
        const QString path = QDir::cleanPath(base.toLocalFile());
        if (vault_fs::is_inside(path, fm->root_path, false))
            folder = path.mid(fm->root_path.size() + (fm->root_path.endsWith(u'/') ? 0 : 1));
    }
    if (current_note_path && EmbedResolver::folder_of(QDir::fromNativeSeparators(*current_note_path)) == folder)
        return QDir::fromNativeSeparators(*current_note_path);
    return folder.isEmpty() ? QString() : folder + u'/';
}

EmbedResolution NoteEditor::resolve_embed(const QString &name) const
{
    if (!fm) {
        EmbedResolution r;
        r.target = EmbedTarget::parse(name);
        r.kind = embed_kind_of(r.target.path);
        r.status = r.kind == EmbedKind::web ? EmbedResolution::Status::web : EmbedResolution::Status::missing;
        return r;
    }
    return fm->resolve_embed(name, embed_context());
}

const EmbedResolution *NoteEditor::_embed_at(const QUrl &url) const
{
    const auto found = _embeds.constFind(url);
    return found == _embeds.constEnd() ? nullptr : &found->resolution;
}

// The key an embed's drawn characters are tracked under: the file for a found image, else the
// address itself (a box, or a name still to be found).
QString NoteEditor::_embed_key(const QUrl &url) const
{
    const EmbedResolution *r = _embed_at(url);
    if (!r)
        return image_key_for_url(url);
    if (r->found() && r->kind == EmbedKind::image)
        return r->path;
    return QStringLiteral("embed:") + url.toString();
}

void NoteEditor::_remember_embed(const QUrl &url, const QString &name)
{
    if (_embeds.contains(url))
        return;
    const EmbedResolution r = resolve_embed(name);
    _embeds.insert(url, DrawnEmbed{name, r});
    if (r.found() && r.kind == EmbedKind::image)
        _embed_urls[r.path].append(url);
    if (!r.found() && r.status == EmbedResolution::Status::missing && fm && fm->file_index
        && _watched_index != fm->file_index) {
        if (_watched_index)
            disconnect(_watched_index, nullptr, this, nullptr);
        _watched_index = fm->file_index;
        connect(fm->file_index, &VaultFileIndex::changed, this, &NoteEditor::_retry_missing_embeds);
    }
}

QImage NoteEditor::_embed_box(const EmbedResolution &r) const
{
    QString name = r.target.path;
    if (r.kind == EmbedKind::web)
        return EmbedBox::draw(EmbedBox::label(EmbedBox::Reason::web, r.kind, name), {}, current_theme);
    name = r.target.file_name();
    if (!r.found())
        return EmbedBox::draw(EmbedBox::label(EmbedBox::Reason::missing, r.kind, name), {}, current_theme);
    QStringList lines;
    if (r.kind == EmbedKind::note) {
        if (name.endsWith(QLatin1String(".md")))
            name.chop(3);
        lines = EmbedBox::first_lines(r.path);
    }
    return EmbedBox::draw(EmbedBox::label(EmbedBox::Reason::shown, r.kind, name), lines, current_theme, r.path);
}

QImage NoteEditor::_embed_box_unreadable(const EmbedResolution &r) const
{
    return EmbedBox::draw(EmbedBox::label(EmbedBox::Reason::unreadable, r.kind, r.target.file_name()), {},
                          current_theme);
}

// A file added to the vault (by the program or behind its back) may be one a drawn embed named.
void NoteEditor::_retry_missing_embeds()
{
    QTextDocument *doc = document();
    for (auto it = _embeds.begin(); it != _embeds.end(); ++it) {
        if (it->resolution.status != EmbedResolution::Status::missing)
            continue;
        const EmbedResolution r = resolve_embed(it->name);
        if (!r.found())
            continue;
        const QUrl url = it.key();
        const QString old_key = _embed_key(url);
        it->resolution = r;
        const QString key = _embed_key(url);
        const QList<QTextCursor> moved = _image_positions.take(old_key);
        _image_positions[key] += moved;
        if (r.kind != EmbedKind::image) {
            doc->addResource(QTextDocument::ImageResource, url, _embed_box(r));
            _relayout_images(key);
            continue;
        }
        _embed_urls[r.path].append(url);
        const std::optional<QImage> cached = ImageHandler::get_cached_image(key);
        if (cached) {
            _show_loaded_image(key, *cached);
            continue;
        }
        // Until the image arrives the document shows the placeholder, not the box of a missing file.
        doc->addResource(QTextDocument::ImageResource, url, _get_placeholder_image());
        _relayout_images(key);
        _waiting_images.insert(key);
        if (!ImageHandler::is_loading(key))
            _start_async_image_load(key);
    }
    viewport()->update();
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
        const QUrl url = doc->baseUrl().resolved(QUrl(insert.name));
        _remember_embed(url, insert.name);
        _track_image(at, _embed_key(url));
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
QImage NoteEditor::_display_image(const QImage &image, const EmbedTarget *size) const
{
    if (image.isNull())
        return image;
    int limit = 800;
    const qreal column = document()->textWidth();
    if (column > 0)
        limit = std::clamp(int(column) - image_line_slack, 16, limit);
    if (size && size->has_size()) {
        // The size asked for, proportions kept when only the width is given, scaled down as a whole
        // when the column is narrower.
        qreal w = size->width;
        qreal h = size->height > 0 ? size->height : qreal(image.height()) * w / std::max(1, image.width());
        if (w > limit) {
            h = h * limit / w;
            w = limit;
        }
        const QSize shown(std::max(1, int(w * image_scale)), std::max(1, int(h * image_scale)));
        if (shown == image.size())
            return image;
        return image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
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
    if (const EmbedResolution *embed = _embed_at(name)) {
        if (!embed->found() || embed->kind != EmbedKind::image)
            return _embed_box(*embed);
        const std::optional<QImage> cached = ImageHandler::get_cached_image(embed->path);
        if (cached && cached->isNull())
            return _embed_box_unreadable(*embed);
        if (cached)
            return _display_image(*cached, &embed->target);
        _waiting_images.insert(embed->path);
        if (!ImageHandler::is_loading(embed->path))
            _start_async_image_load(embed->path);
        return _get_placeholder_image();
    }
    // A web address is never fetched and never taken for a local file of the same name.
    if (!name.isLocalFile() && !name.scheme().isEmpty()) {
        EmbedResolution web;
        web.status = EmbedResolution::Status::web;
        web.kind = EmbedKind::web;
        web.target.path = name.toString();
        return _embed_box(web);
    }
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
    // A null image of a name drawn by no reference of ours (a pasted image) stays null: the
    // document draws it as the broken-image symbol.
    const QImage shown = _display_image(image);
    document()->addResource(QTextDocument::ImageResource, QUrl::fromLocalFile(key), shown);
    document()->addResource(QTextDocument::ImageResource, QUrl(key), shown);
    for (const QUrl &url : _embed_urls.value(key)) {
        const EmbedResolution *embed = _embed_at(url);
        if (!embed)
            continue;
        document()->addResource(QTextDocument::ImageResource, url,
                                image.isNull() ? _embed_box_unreadable(*embed) : _display_image(image, &embed->target));
    }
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
            if (const EmbedResolution *embed = _embed_at(url)) {
                if (!embed->found() || embed->kind != EmbedKind::image || done.contains(url.toString()))
                    continue;
                done.insert(url.toString());
                const std::optional<QImage> cached = ImageHandler::get_cached_image(embed->path);
                if (cached && !cached->isNull()) {
                    doc->addResource(QTextDocument::ImageResource, url, _display_image(*cached, &embed->target));
                } else if (!cached && !_waiting_images.contains(embed->path)) {
                    _waiting_images.insert(embed->path);
                    if (!ImageHandler::is_loading(embed->path))
                        _start_async_image_load(embed->path);
                }
                continue;
            }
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
        _remember_embed(url, path);
        const EmbedResolution *embed = _embed_at(url);
        if (!embed->found() || embed->kind != EmbedKind::image)
            continue; // drawn as a box at once: nothing to wait for
        const QString key = embed->path;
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
                if (const EmbedResolution *embed = _embed_at(url)) {
                    if (embed->found() && !files.contains(embed->path))
                        files << embed->path;
                    continue;
                }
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
    // Only image files whose data lies in the vault, links resolved: an image reached through a
    // link to a folder elsewhere, or a link to a file elsewhere, is never offered for deletion.
    for (const QString &file : get_selected_images(cursor)) {
        if (has_image_extension(file) && fm->resolves_inside(file))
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
