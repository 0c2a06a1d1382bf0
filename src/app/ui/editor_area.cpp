#include "app/ui/editor_area.h"

#include "app/markdown/note_links.h"
#include "app/storage/app_settings.h"
#include "app/storage/config_manager.h"
#include "app/storage/file_manager.h"
#include "app/storage/note_text.h"
#include "app/storage/vault_watcher.h"
#include "app/themes/theme_file.h"
#include "app/themes/theme_manager.h"
#include "app/ui/editors/find_bar.h"
#include "app/ui/editors/load_highlighter.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/note_read_view.h"
#include "app/ui/editors/title_editor.h"
#include "app/ui/features/image_handler.h"
#include "app/ui/file_info_page.h"
#include "app/ui/notice_bar.h"
#include "app/utils/diagnostics.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <exception>
#include <memory>

namespace {

// The colours of the pages shown in place of a note, in the theme the editor shows.
const EditorColors &page_colors(const NoteEditor *editor)
{
    return ThemeManager::get_colors(editor->current_theme).editor;
}

QString python_bool(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// Consecutive pieces of about `size` characters, each ending with a line of the text where one ends
// within reach: a line that came in two pieces would be coloured and drawn twice, and a line longer
// than a piece (a pasted hash, a minified file) would be coloured once per piece. A boundary never
// falls between the two halves of a surrogate pair, so no chunk ends in half a character.
std::deque<QString> cut_into_chunks(const QString &text, qsizetype size)
{
    std::deque<QString> chunks;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = std::min(start + size, text.size());
        if (end < text.size()) {
            const qsizetype line_end = text.lastIndexOf(QLatin1Char('\n'), end - 1);
            if (line_end >= start) {
                end = line_end + 1;
            } else {
                // A line longer than a piece goes in whole.
                const qsizetype next = text.indexOf(QLatin1Char('\n'), end);
                end = next < 0 ? text.size() : next + 1;
            }
        }
        if (end < text.size() && text.at(end - 1).isHighSurrogate())
            --end;
        chunks.push_back(text.mid(start, end - start));
        start = end;
    }
    return chunks;
}

const QString not_markdown_reason = QStringLiteral("Este archivo no es una nota de Markdown.");
const QString binary_reason = QStringLiteral("El archivo contiene datos binarios, no texto.");

QString too_large_reason()
{
    return QStringLiteral("Ocupa más de %1; Tandu no abre notas tan grandes.")
        .arg(FileInfoPage::size_text(note_text::max_note_size));
}

// What an empty tab shows: why typing does nothing there, and where notes come from.
const QString kNoNoteHint = QStringLiteral("Elige una nota en el panel lateral o crea una con Archivo → Nueva Nota Raíz.");

} // namespace

EditorArea::EditorArea(FileManager *file_manager, QWidget *parent) : QWidget(parent), fm(file_manager)
{
    setup_ui();
    // An empty tab belongs to no file, so nothing typed there could ever be saved: it takes no
    // typing until a note is opened in it.
    text_editor->set_locked(true);
    text_editor->setPlaceholderText(kNoNoteHint);

    // A writer often touches a file several times in a row (write, rename, attributes): one check
    // after the burst, well within a second of the change.
    _outside_check_timer = new QTimer(this);
    _outside_check_timer->setSingleShot(true);
    _outside_check_timer->setInterval(100);
    connect(_outside_check_timer, &QTimer::timeout, this, &EditorArea::check_outside_change);
    _connect_watcher();
}

EditorArea::~EditorArea()
{
    if (_watcher && !_watched_path.isEmpty())
        _watcher->unwatch_file(_watched_path);
}

void EditorArea::setup_ui()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    title_edit = new TitleEditor(this);
    title_edit->setObjectName(QStringLiteral("TitleEdit"));
    title_edit->setPlaceholderText(QStringLiteral("Título"));
    QFont title_font = title_edit->font();
    title_font.setPointSize(24);
    title_font.setBold(true);
    title_edit->setFont(title_font);
    title_edit->setReadOnly(true);
    title_edit->installEventFilter(this);
    layout->addWidget(title_edit);

    notice_bar = new NoticeBar(this);
    layout->addWidget(notice_bar);

    _pages = new QStackedWidget(this);
    text_editor = new NoteEditor(fm, _pages);
    text_editor->installEventFilter(this);
    read_view = new NoteReadView(_pages);
    file_page = new FileInfoPage(_pages);
    _pages->addWidget(text_editor);
    _pages->addWidget(read_view);
    _pages->addWidget(file_page);
    layout->addWidget(_pages, 1);
    find_bar = new FindBar(text_editor, this);
    layout->insertWidget(0, find_bar);
    connect(find_bar, &FindBar::status_message, this, &EditorArea::status_message);
    connect(text_editor, &NoteEditor::read_mode_changed, this, &EditorArea::_on_read_mode_changed);
    connect(read_view, &NoteReadView::link_activated, this, &EditorArea::_on_read_link);
    // Leaving the title commits a new name (see eventFilter); Escape gives it up first.
    connect(title_edit, &TitleEditor::return_pressed, text_editor, [this] { text_editor->setFocus(); });
    connect(title_edit, &TitleEditor::escape_pressed, this, [this] {
        _revert_title();
        text_editor->setFocus();
    });
    connect(text_editor, &NoteEditor::read_mode_changed, this, [this] { _update_title_editable(); });

    highlighter = new MarkdownHighlighter(text_editor->document(), text_editor);
    text_editor->highlighter = highlighter;
    connect(highlighter, &MarkdownHighlighter::decorations_changed, text_editor->viewport(),
            qOverload<>(&QWidget::update));
    apply_current_theme();
}

void EditorArea::apply_current_theme()
{
    switch_theme(app_settings::theme.read());
}

void EditorArea::switch_theme(const QString &theme_name, const QString &text_color, const QString &global_bg)
{
    const QString editor_bg = app_custom_color(app_settings::theme_custom_editor_bg);
    text_editor->apply_theme(theme_name, editor_bg, text_color, global_bg);
    title_edit->setStyleSheet(ThemeManager::get_title_style(theme_name, global_bg, text_color));
    highlighter->set_theme(theme_name);
    find_bar->apply_theme(theme_name);
    read_view->apply_theme(ThemeManager::get_editor_style(theme_name, editor_bg, text_color, global_bg),
                           ThemeManager::get_colors(theme_name).blocks, ThemeManager::get_syntax_colors(theme_name),
                           highlighter->get_color(QStringLiteral("highlight_bg")),
                           highlighter->get_color(QStringLiteral("highlight_text")));
}

void EditorArea::set_file_manager(FileManager *file_manager)
{
    fm = file_manager;
    text_editor->fm = file_manager;
    clear();
    _connect_watcher();
    if (fm)
        text_editor->document()->setBaseUrl(QUrl::fromLocalFile(fm->root_path + QDir::separator()));
}

// Back to the text editor as a fresh page for the next note: the file page gone, and with it the
// last note's write protection and the notices about its file.
void EditorArea::_reset_page()
{
    _showing_file_page = false;
    if (_pages->currentWidget() == file_page)
        _pages->setCurrentWidget(text_editor);
    text_editor->set_write_protected(false);
    for (const char *key : {outside_vault_notice, read_only_notice, save_failed_notice})
        notice_bar->clear_notice(QLatin1String(key));
}

void EditorArea::clear()
{
    ++_load_serial;
    disconnect(_scroll_follow);
    _pending_view.reset();
    _reset_page();
    _drop_pending_chunks();
    _leave_unlaid_insertion();
    _restore_view.reset();
    _disk.reset();
    _show_editor();
    current_note_id.clear();
    _watch_current_file();
    notice_bar->clear_notice(missing_notice);
    notice_bar->clear_notice(conflict_notice);
    title_edit->clear();
    text_editor->clear();
    text_editor->set_loading_state(false);
    text_editor->set_locked(true); // empty: see the constructor
    text_editor->setPlaceholderText(kNoNoteHint);
    text_editor->reset_document_state();
    text_editor->document()->setUndoRedoEnabled(true);
    _edit_title_after_load = false;
    _update_title_editable();
    find_bar->text_replaced();
}

void EditorArea::show_folder_placeholder(const QString &title)
{
    _reset_page();
    _disk.reset();
    _leave_unlaid_insertion();
    _show_editor(); // the folder page is read-only, but there is no note to render
    _watch_current_file();
    title_edit->setPlainText(title);
    QTextDocument *doc = text_editor->document();
    doc->setUndoRedoEnabled(false);
    text_editor->setHtml(
        QStringLiteral("<h1 style='color: %2; text-align: center; margin-top: 50px;'>Carpeta: %1</h1>"
                       "<p style='color: %2; text-align: center;'>Esta es una carpeta.</p>")
            .arg(title.toHtmlEscaped(), page_colors(text_editor).folder_text));
    text_editor->reset_document_state();
    text_editor->set_loading_state(false);
    text_editor->set_locked(false);
    text_editor->setReadOnly(true);
    doc->setUndoRedoEnabled(true);
    _update_title_editable();
}

// ---- loading -----------------------------------------------------------------------------------

bool EditorArea::load_note(const QString &note_id, bool is_folder, const QString &title, bool preload_images,
                           bool async_load)
{
    if (!save_before_leaving())
        return false;
    text_editor->setPlaceholderText(QString()); // an empty note is not "no note"
    _reset_page();
    // What the notices say about the note's file holds for this note only; a reload keeps them.
    if (is_folder || note_id != current_note_id) {
        notice_bar->clear_notice(missing_notice);
        notice_bar->clear_notice(conflict_notice);
    }
    ++_load_serial;
    disconnect(_scroll_follow);
    _pending_view.reset();
    _drop_pending_chunks();
    _leave_unlaid_insertion();
    _restore_view.reset();
    _disk.reset();
    _watch_current_file();

    if (is_folder) {
        current_note_id.clear();
        show_folder_placeholder(title);
        return true;
    }
    current_note_id = note_id;

    if (fm) {
        try {
            ConfigManager config(fm->root_path);
            vault_settings::last_opened_note.write(config, note_id);
        } catch (const std::exception &e) {
            diag(QStringLiteral("Error saving last opened note: %1").arg(QString::fromUtf8(e.what())));
        }
    }

    const bool md_title = !title.isEmpty() && title.endsWith(QLatin1String(".md"));
    title_edit->setPlainText(md_title ? title.chopped(3) : title);
    _edit_title_after_load = false;

    // Loading is not editing: nothing from here to the end of the load enters the undo history,
    // and the editor takes no input until the whole note is in.
    QTextDocument *doc = text_editor->document();
    doc->setUndoRedoEnabled(false);
    text_editor->set_locked(false);
    text_editor->setReadOnly(false);
    text_editor->setUpdatesEnabled(true);
    text_editor->setHtml(
        QStringLiteral("<div style='text-align: center; margin-top: 50px; color: %1;'><h2>Cargando...</h2></div>")
            .arg(page_colors(text_editor).status_text));
    text_editor->set_loading_state(true);
    _update_title_editable();

    diag(QStringLiteral("DEBUG: load_note called for %1. Async=%2").arg(note_id, python_bool(async_load)));
    const quint64 load = _load_serial;
    if (async_load) {
        // Deferred so that the loading page is painted before the read starts.
        QTimer::singleShot(10, this, [this, load, note_id, preload_images] {
            _perform_load_note(load, note_id, preload_images, true);
        });
    } else {
        _perform_load_note(load, note_id, preload_images, false);
    }
    return true;
}

void EditorArea::_perform_load_note(quint64 load, const QString &note_id, bool preload_images, bool async_load)
{
    if (load != _load_serial || !fm)
        return;
    text_editor->current_note_path = note_id;
    const QString abs = fm->get_abs_path(note_id);
    // Files that are no note are never read as text: an image chosen in the tree, another kind of
    // file, a note too large to edit (gigabytes would be read whole).
    const QFileInfo info(abs);
    if (info.isFile()) {
        if (!note_id.endsWith(QLatin1String(".md"))) {
            if (FileManager::is_image_name(note_id))
                _show_image_page(load, note_id);
            else
                _show_file_page(load, note_id, not_markdown_reason);
            return;
        }
        if (info.size() > note_text::max_note_size) {
            _show_file_page(load, note_id, too_large_reason());
            return;
        }
    }
    _stamp_at_read = _stamp_of(abs);
    if (async_load) {
        // The area may be gone (its tab closed) when the answer comes back from the reader thread.
        QPointer<EditorArea> self(this);
        fm->read_note_async(note_id, [self, load, note_id, preload_images](const std::optional<QString> &content) {
            if (self)
                self->_on_read_finished(load, note_id, content, preload_images, true);
        });
    } else {
        _on_read_finished(load, note_id, fm->read_note(note_id), preload_images, false);
    }
}

void EditorArea::_on_read_finished(quint64 load, const QString &note_id, const std::optional<QString> &content,
                                   bool preload_images, bool async_load)
{
    diag(QStringLiteral("DEBUG EditorArea: Async read finished for %1. Content len: %2")
             .arg(note_id)
             .arg(content ? content->size() : 0));
    if (load != _load_serial) {
        diag(QStringLiteral("DEBUG EditorArea: Note ID changed (Current: %1 vs %2), aborting render.")
                 .arg(current_note_id, note_id));
        return;
    }
    _on_content_ready(load, content, note_id, preload_images, async_load);
}

void EditorArea::_on_content_ready(quint64 load, const std::optional<QString> &content, const QString &note_id,
                                   bool preload_images, bool async_load)
{
    if (!content) {
        const QString abs = fm->get_abs_path(note_id);
        const QFileInfo info(abs);
        if (info.isFile() && info.size() > note_text::max_note_size)
            _show_file_page(load, note_id, too_large_reason());
        else if (note_text::looks_binary(abs))
            _show_file_page(load, note_id, binary_reason);
        else
            _show_unreadable_note(load, note_id);
        return;
    }
    _disk = DiskCopy{*content, _stamp_at_read};
    _protect_if_unwritable(note_id);
    _watch_current_file();
    QString text = *content;
    // U+FFFC stands for a drawn image inside the editor; in a file it can only be a stray character.
    // Removing it is no edit: the file is written only once the user changes something, and then
    // without it.
    text.remove(QChar::ObjectReplacementCharacter);
    _set_base_url_for(note_id);
    if (preload_images && !text.isEmpty()) {
        const QStringList targets = NoteEditor::image_names(text);
        if (!targets.isEmpty()) {
            diag(QStringLiteral("DEBUG: Preloading images: %1").arg(targets.size()));
            // Rendering waits until every listed image has arrived or failed; a newer load that came
            // meanwhile makes this one render nothing.
            text_editor->preload_images(targets, [this, load, text, async_load] {
                diag(QStringLiteral("DEBUG: Images preloaded. Resuming rendering..."));
                if (load == _load_serial)
                    _start_rendering(load, text, async_load);
            });
            return;
        }
    }
    diag(QStringLiteral("DEBUG: No images to preload or list empty. Starting rendering directly."));
    _start_rendering(load, text, async_load);
}

void EditorArea::_set_base_url_for(const QString &note_id)
{
    try {
        const QString folder = QFileInfo(fm->get_abs_path(note_id)).absolutePath();
        text_editor->document()->setBaseUrl(QUrl::fromLocalFile(folder + QDir::separator()));
    } catch (const std::exception &e) {
        diag(QStringLiteral("Error checking base url: %1").arg(QString::fromUtf8(e.what())));
    }
}

// A file whose read gave no value (missing, not UTF-8, an image chosen in the tree) is shown locked
// with a notice instead of as an empty note: an empty editor under its id could be saved over it.
void EditorArea::_show_unreadable_note(quint64 load, const QString &note_id)
{
    _disk.reset();
    _watch_current_file();
    text_editor->setHtml(
        QStringLiteral("<div style='text-align: center; margin-top: 50px; color: %2;'>"
                       "<h3>Esta nota no se puede editar</h3>"
                       "<p>%1 no existe o no es texto UTF-8.<br>Se muestra en solo lectura para no "
                       "sobrescribir el archivo.</p></div>")
            .arg(note_id.toHtmlEscaped(), page_colors(text_editor).status_text));
    text_editor->reset_document_state();
    text_editor->set_locked(true);
    _finish_loading(load);
}

void EditorArea::_show_file_page(quint64 load, const QString &note_id, const QString &reason)
{
    _disk.reset();
    _showing_file_page = true;
    text_editor->setPlainText(QString());
    text_editor->reset_document_state();
    text_editor->set_locked(true);
    const QString abs = fm->get_abs_path(note_id);
    file_page->show_not_a_note(abs, QFileInfo(abs).size(), reason);
    _pages->setCurrentWidget(file_page);
    _finish_loading(load);
}

void EditorArea::_show_image_page(quint64 load, const QString &note_id)
{
    _disk.reset();
    _showing_file_page = true;
    text_editor->setPlainText(QString());
    text_editor->reset_document_state();
    text_editor->set_locked(true);
    const QString key = QDir::cleanPath(fm->get_abs_path(note_id));
    file_page->show_image(key, QFileInfo(key).size());
    _pages->setCurrentWidget(file_page);
    // Decoded on the image pool, within the loader's limits (file size, width), like any image of a
    // note; the page shows it when it arrives, unless the tab has moved on.
    if (const std::optional<QImage> cached = ImageHandler::get_cached_image(key); cached && !cached->isNull()) {
        file_page->set_image(*cached);
    } else {
        ImageHandler::load_async(key, fm->root_path, [this, load, key](const QString &, const QImage &image) {
            if (!image.isNull())
                ImageHandler::cache_image(key, image);
            if (load == _load_serial)
                file_page->set_image(image);
        }, this);
    }
    _finish_loading(load);
}

// A note that must not be written is shown as it is, with the reason, and takes no edits: typing
// into it could only end in a save that fails, or, through a link, in a file outside the vault.
void EditorArea::_protect_if_unwritable(const QString &note_id)
{
    switch (fm->write_block(note_id)) {
    case FileManager::WriteBlock::outside_vault:
        text_editor->set_write_protected(true);
        notice_bar->set_notice(QLatin1String(outside_vault_notice),
                               QStringLiteral("Esta nota es un enlace a un archivo fuera de la bóveda; se abre solo para leer."),
                               NoticeBar::Kind::warning);
        break;
    case FileManager::WriteBlock::read_only:
        text_editor->set_write_protected(true);
        notice_bar->set_notice(QLatin1String(read_only_notice), QStringLiteral("La nota es de solo lectura."),
                               NoticeBar::Kind::info);
        break;
    case FileManager::WriteBlock::none:
        break;
    }
}

// The text goes in without being laid out, chunk after chunk, spread over turns of the event loop a
// few milliseconds each, with the loading page on screen; once the text is all in, the note can be
// typed into, and Qt lays the coloured note out, the screen shown first and the rest in the
// background. Colouring costs more than the insertion: it is done meanwhile on worker threads
// (LoadHighlighter), and each chunk takes the colours of its lines as it goes in. A chunk whose
// colours are not ready yet waits for them in a later turn.
void EditorArea::_start_rendering(quint64 load, const QString &text, bool async_load)
{
    QTextDocument *doc = text_editor->document();
    // The loading page stays on screen while the text goes in.
    text_editor->setUpdatesEnabled(false);
    text_editor->blockSignals(true);
    doc->blockSignals(true);
    // Without a page size the document lays nothing out.
    if (!_inserting_unlaid) {
        _page_size = doc->pageSize();
        _inserting_unlaid = true;
    }
    doc->setPageSize(QSizeF(0, 0));
    _pending_chunks = cut_into_chunks(text, chunk_size);
    _next_chunk_at = 0;
    _load_colours.reset();
    if (LoadHighlighter::worth_it(text.size())) {
        _load_colours = std::make_unique<LoadHighlighter>(text, *highlighter);
        if (!_load_colours->usable())
            _load_colours.reset();
    }
    if (_load_colours) {
        text_editor->setPlainText(QString());
        text_editor->reset_document_state();
    } else {
        // A short note (or one without blank lines to cut it at) is coloured by the editor's
        // highlighter, the first chunk at once.
        const QString first = _pending_chunks.empty() ? QString() : _pending_chunks.front();
        if (!_pending_chunks.empty())
            _pending_chunks.pop_front();
        _next_chunk_at = first.size();
        text_editor->setPlainText(first);
        text_editor->reset_document_state();
        text_editor->more_chunks_pending = !_pending_chunks.empty();
        if (!first.isEmpty()) {
            text_editor->render_images(0, int(first.size()));
            text_editor->render_tables(0, int(first.size()));
        }
        // The highlighter saw none of this while the document's signals were blocked; it sees the
        // chunks after this one as they arrive.
        highlighter->rehighlight();
    }
    doc->blockSignals(false);

    if (_pending_chunks.empty()) {
        _finish_loading(load);
    } else if (async_load) {
        QTimer::singleShot(0, this, [this, load] { _load_next_chunk(load); });
    } else {
        while (!_pending_chunks.empty()) {
            if (_load_colours)
                _load_colours->wait_through(_next_chunk_at + _pending_chunks.front().size());
            _append_pending_chunk();
            QApplication::processEvents();
            if (load != _load_serial)
                return; // another load or a clearing came in while events were processed
        }
        _finish_loading(load);
    }
}

// Ends the state in which text goes in unlaid out: when the load finishes, and when it is superseded
// halfway.
void EditorArea::_leave_unlaid_insertion()
{
    if (!_inserting_unlaid)
        return;
    _inserting_unlaid = false;
    QTextDocument *doc = text_editor->document();
    doc->blockSignals(false);
    // The page the note left by the last load had may not fit this one.
    doc->setPageSize(NoteEditor::page_size_for(_page_size.width(), doc->characterCount()));
    text_editor->blockSignals(false);
    text_editor->setUpdatesEnabled(true);
}

void EditorArea::_append_pending_chunk()
{
    const QString chunk = _pending_chunks.front();
    _pending_chunks.pop_front();
    _next_chunk_at += chunk.size();
    text_editor->more_chunks_pending = !_pending_chunks.empty();
    try {
        text_editor->append_chunk(chunk, _load_colours.get());
    } catch (const std::exception &e) {
        diag(QStringLiteral("Error appending chunk: %1").arg(QString::fromUtf8(e.what())));
    }
}

void EditorArea::_drop_pending_chunks()
{
    _pending_chunks.clear();
    _load_colours.reset();
}

void EditorArea::_load_next_chunk(quint64 load)
{
    if (load != _load_serial)
        return;
    // As many chunks as fit in a few milliseconds: the cost of a chunk varies with its tables and
    // images, and the window gets a turn between the bunches. A chunk whose colours are still being
    // worked out is tried again shortly, the window free meanwhile.
    QElapsedTimer turn;
    turn.start();
    while (!_pending_chunks.empty() && turn.elapsed() < chunk_turn_ms) {
        if (_load_colours && !_load_colours->ready_through(_next_chunk_at + _pending_chunks.front().size())) {
            QTimer::singleShot(1, this, [this, load] { _load_next_chunk(load); });
            return;
        }
        _append_pending_chunk();
    }
    if (!_pending_chunks.empty())
        QTimer::singleShot(0, this, [this, load] { _load_next_chunk(load); });
    else
        _finish_loading(load);
}

void EditorArea::_finish_loading(quint64 load)
{
    if (load != _load_serial)
        return;
    QTextDocument *doc = text_editor->document();
    text_editor->more_chunks_pending = false;
    _load_colours.reset();
    // The text is all in and coloured: Qt lays it out from here on, the screen shown first.
    _leave_unlaid_insertion();
    if (text_editor->is_loading)
        text_editor->set_loading_state(false);
    // The copy buttons of the fences on screen; the code backgrounds are painted with the text.
    text_editor->update_extra_selections();
    // Turned on again only now, so the load left nothing to undo.
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);

    const bool reloaded = _restore_view && _announce_reload;
    if (_restore_view && _disk)
        _apply_view(*_restore_view);
    _restore_view.reset();

    _update_title_editable();
    find_bar->text_replaced();
    if (_edit_title_after_load && _disk) {
        title_edit->setFocus(Qt::OtherFocusReason);
        title_edit->selectAll();
    }
    _edit_title_after_load = false;

    // Read mode turned on while the note was still arriving (or a reload from disk): the whole text.
    if (showing_rendered())
        _show_rendered();

    // A file page says itself what the file is.
    if (_disk && reloaded) // said once the new text is in, so no later message hides it
        emit status_message(QStringLiteral("La nota cambió en el disco y se ha recargado."), 4000);
    else if (_disk)
        emit status_message(QStringLiteral("Nota cargada (completa)."), 2000);
    else if (!_showing_file_page)
        emit status_message(QStringLiteral("No se pudo leer la nota como texto: se muestra en solo lectura."), 4000);
    diag(QStringLiteral("DEBUG: Loading finished. Emitting note_loaded(True)"));
    emit note_loaded(true);
}

// ---- view --------------------------------------------------------------------------------------

EditorArea::ViewPosition EditorArea::view_position() const
{
    if (text_editor->is_loading && _restore_view)
        return *_restore_view;
    if (_pending_view)
        return {text_editor->textCursor().position(), _pending_view->top};
    // One pixel down: a view put back with its top line exactly at the top edge would otherwise
    // read as the end of the line above, and every restart would scroll one line further up.
    return {text_editor->textCursor().position(), text_editor->cursorForPosition(QPoint(0, 1)).position()};
}

void EditorArea::restore_view_after_load(const ViewPosition &view)
{
    _restore_view = view;
    _announce_reload = false;
}

void EditorArea::_apply_view(const ViewPosition &view)
{
    QTextDocument *doc = text_editor->document();
    QTextCursor cursor(doc);
    cursor.setPosition(std::clamp(view.cursor, 0, doc->characterCount() - 1));
    text_editor->setTextCursor(cursor);
    _apply_scroll(view.top);
}

void EditorArea::_apply_scroll(int top)
{
    disconnect(_scroll_follow);
    _pending_view.reset();
    // The cursor is in place at once; a scroll needs the editor's width, known once it is shown.
    if (!text_editor->isVisible()) {
        _pending_view = ViewPosition{0, top};
        return; // see the Show event in eventFilter
    }
    QTextDocument *doc = text_editor->document();
    if (_scroll_line_to_top(top))
        return;
    QScrollBar *bar = text_editor->verticalScrollBar();
    _scroll_follow = connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                             [this, bar, target = top, placed = bar->value()](const QSizeF &) mutable {
                                 if (bar->value() != placed) { // the user scrolled meanwhile: that view wins
                                     disconnect(_scroll_follow);
                                     return;
                                 }
                                 if (_scroll_line_to_top(target))
                                     disconnect(_scroll_follow);
                                 placed = bar->value();
                             });
}

bool EditorArea::_scroll_line_to_top(int position)
{
    QTextDocument *doc = text_editor->document();
    const QTextBlock block = doc->findBlock(std::clamp(position, 0, doc->characterCount() - 1));
    if (!block.isValid())
        return true;
    // Asking for the place of a block the layout has not reached would lay the note out up to it
    // at once: a long stall in a note of megabytes.
    if (block.layout()->lineCount() == 0)
        return false;
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const qreal y = doc->documentLayout()->blockBoundingRect(block).top() + (line.isValid() ? line.y() : 0);
    text_editor->verticalScrollBar()->setValue(int(y));
    return true;
}

// ---- title -------------------------------------------------------------------------------------

void EditorArea::edit_title_after_load()
{
    _edit_title_after_load = true;
}

void EditorArea::_update_title_editable()
{
    const bool editable = !current_note_id.isEmpty() && _disk && !text_editor->is_loading
                          && !text_editor->isReadOnly() && !text_editor->is_locked();
    title_edit->setReadOnly(!editable);
}

QString EditorArea::_file_title() const
{
    QString name = QFileInfo(QString(current_note_id).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (name.endsWith(QLatin1String(".md")))
        name.chop(3);
    return name;
}

void EditorArea::_revert_title()
{
    if (!current_note_id.isEmpty() && title_edit->toPlainText() != _file_title())
        title_edit->setPlainText(_file_title());
}

void EditorArea::_commit_title()
{
    if (_committing_title || title_edit->isReadOnly() || current_note_id.isEmpty())
        return;
    const QString typed = title_edit->toPlainText().trimmed();
    if (typed.isEmpty() || typed == _file_title()) {
        _revert_title();
        return;
    }
    // The rename may show an alert, which moves the focus again.
    _committing_title = true;
    const QString before = current_note_id;
    emit rename_requested(current_note_id, typed);
    if (current_note_id == before)
        _revert_title(); // refused or failed: the title names the file as it is
    _committing_title = false;
}
// ---- finding a search hit ------------------------------------------------------------------------

void EditorArea::select_first_match(const QString &text)
{
    if (text.isEmpty())
        return;
    if (!text_editor->is_loading) {
        _select_first_match_now(text);
        return;
    }
    const quint64 load = _load_serial;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &EditorArea::note_loaded, this, [this, connection, text, load] {
        disconnect(*connection);
        if (load == _load_serial)
            _select_first_match_now(text);
    });
}

void EditorArea::_select_first_match_now(const QString &text)
{
    const QTextCursor found = text_editor->document()->find(text, 0);
    if (found.isNull())
        return;
    text_editor->setTextCursor(found);
    text_editor->ensureCursorVisible();
    // The hit a third of the way down, with the lines that lead to it above.
    QScrollBar *bar = text_editor->verticalScrollBar();
    bar->setValue(bar->value() + text_editor->cursorRect(found).top() - text_editor->viewport()->height() / 3);
}

// ---- wheel -------------------------------------------------------------------------------------

bool EditorArea::eventFilter(QObject *obj, QEvent *event)
{
    if (obj == text_editor && event->type() == QEvent::Show && _pending_view) {
        // After this turn of the event loop the editor has its size and the text its width.
        QTimer::singleShot(0, this, [this, serial = _load_serial] {
            if (serial == _load_serial && _pending_view && text_editor->isVisible())
                _apply_scroll(_pending_view->top);
        });
    }
    if (obj == title_edit && event->type() == QEvent::FocusOut) {
        // A menu or another window taking the keyboard for a moment is not leaving the title.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            _commit_title();
    }
    if (obj == title_edit && event->type() == QEvent::Wheel) {
        text_editor->manual_scroll(static_cast<QWheelEvent *>(event));
        return true;
    }
    return QWidget::eventFilter(obj, event);
}

void EditorArea::wheelEvent(QWheelEvent *event)
{
    text_editor->manual_scroll(event);
}

// ---- read mode ---------------------------------------------------------------------------------

bool EditorArea::showing_rendered() const
{
    return _pages->currentWidget() == read_view;
}

void EditorArea::_on_read_mode_changed(bool read_only)
{
    if (read_only && _disk && !current_note_id.isEmpty() && !text_editor->is_locked())
        _show_rendered();
    else
        _show_editor();
}

void EditorArea::_show_rendered()
{
    const bool entering = !showing_rendered();
    const int line = entering ? _editor_top_line() : read_view->top_line();
    const bool had_focus = text_editor->hasFocus();
    if (fm) {
        const QString folder = QFileInfo(fm->get_abs_path(current_note_id)).absolutePath();
        FileManager *store = fm;
        read_view->set_sources(folder, [store](const QString &name) { return store->resolve_file_path(name); },
                               {fm->root_path, ImageHandler::attachment_folder(fm->root_path)});
    }
    read_view->setFont(text_editor->font());
    _pages->setCurrentWidget(read_view);
    // Unchanged since it was read or written, the text is the file's (as the save takes it): a long
    // note's text is not gathered from the editor again.
    const bool unchanged = _disk && !text_editor->document()->isModified();
    read_view->show_markdown(unchanged ? _disk->text : text_editor->get_markdown_text(), line);
    read_view->scroll_to_line(line);
    if (entering) {
        _read_entry_line = read_view->top_line();
        if (had_focus)
            read_view->setFocus(Qt::OtherFocusReason);
    }
}

void EditorArea::_show_editor()
{
    if (!showing_rendered())
        return;
    const int line = read_view->top_line();
    const bool had_focus = read_view->hasFocus();
    _pages->setCurrentWidget(text_editor);
    read_view->clear_note();
    // Where the editor was, unless the reader went elsewhere.
    if (_disk && line != _read_entry_line)
        _scroll_editor_to_line(line);
    if (had_focus)
        text_editor->setFocus(Qt::OtherFocusReason);
}

// A link followed in read mode goes where the same link followed in the editor goes (resolved by
// path, else by name anywhere in the vault; a missing note offered to be made; never outside).
void EditorArea::_on_read_link(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
        return;
    }
    NoteLink link;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        link.kind = NoteLink::Kind::web;
        link.target = url.toString();
    } else {
        link.kind = NoteLink::Kind::markdown;
        link.path = url.path(QUrl::FullyDecoded);
        link.heading = url.fragment(QUrl::FullyDecoded).trimmed();
        link.target = link.heading.isEmpty() ? link.path : link.path + u'#' + link.heading;
    }
    text_editor->follow_link(link, false);
}

// A drawn table holds its rows in cells, not in lines: without one, block n is line n + 1.
int EditorArea::_editor_top_line() const
{
    const QTextBlock top = NoteReadView::first_block_on_screen(text_editor);
    if (text_editor->document()->rootFrame()->childFrames().isEmpty())
        return top.blockNumber() + 1;
    return int(text_editor->markdown_for_range(0, top.position()).count(u'\n')) + 1;
}

void EditorArea::_scroll_editor_to_line(int line)
{
    QTextDocument *doc = text_editor->document();
    QTextBlock block;
    if (doc->rootFrame()->childFrames().isEmpty()) {
        block = doc->findBlockByNumber(std::clamp(line - 1, 0, doc->blockCount() - 1));
    } else {
        // The last block that starts at or before the line: lines grow with blocks.
        int low = 0, high = doc->blockCount() - 1;
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            const QTextBlock candidate = doc->findBlockByNumber(mid);
            if (text_editor->markdown_for_range(0, candidate.position()).count(u'\n') + 1 <= line)
                low = mid;
            else
                high = mid - 1;
        }
        block = doc->findBlockByNumber(low);
    }
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    text_editor->setTextCursor(cursor);
    text_editor->verticalScrollBar()->setValue(int(doc->documentLayout()->blockBoundingRect(block).top()));
}
