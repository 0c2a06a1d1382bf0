#pragma once

#include "app/storage/embed_resolver.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFormat>
#include <functional>
#include <optional>
#include <vector>

class EditorSpelling;
class FileManager;
class LoadHighlighter;
class MarkdownHighlighter;
class QPainter;
struct NoteLink;
class QMenu;
class QMimeData;
class QPainter;
class QTextTable;
class QTimer;
class QToolButton;
class QUrl;

// The Markdown text editor of one tab. Its document holds the note as plain Markdown; the
// highlighter draws it, hiding the markers off the line being edited; images are drawn after their
// references and pipe tables as tables. The class is spread over companion files by concern:
// note_editor.cpp (state, view, theme, keys and mouse), note_editor_commands.cpp (formatting
// commands), note_editor_text.cpp (the text that is saved and copied), note_editor_menu.cpp
// (context menu and reveal), note_editor_images.cpp (drawn images, their loading and deletion),
// note_editor_paste.cpp (paste and drop), note_editor_code.cpp (code blocks, table of contents and
// scrolling to a header), note_editor_links.cpp (following links), note_editor_blocks.cpp (quote
// bars, callout boxes, the front matter block), note_editor_paint.cpp (what is drawn for the blocks
// on screen); the tables themselves are TableHandler's (table_handler.h).
//
// Cost per keystroke: an edit re-highlights the blocks whose state it changed (Qt's own rule) and
// the viewport repaints; nothing else walks the note. Whatever marks whole lines or parts of lines
// beyond the character formats (code-block backgrounds, and any other such mark) is drawn at paint
// time for the visible blocks only, through add_block_painter; widgets over the text (the copy
// buttons) are placed for the visible blocks when visible_blocks_changed says the view moved.
class NoteEditor : public QTextEdit {
    Q_OBJECT
public:
    explicit NoteEditor(FileManager *file_manager, QWidget *parent = nullptr);

    FileManager *fm; // shared with the editor area; owned by the main window
    QPointer<MarkdownHighlighter> highlighter;
    // The text size headings are drawn relative to: at this size a level-1 heading has 26 points.
    static constexpr int base_font_size = 14;

    EditorSpelling *spelling; // the underlines of misspelt words; a child of the editor

    QString current_theme = QStringLiteral("Light");
    int current_font_size = base_font_size; // the stored text size, from construction on
    std::optional<QString> current_editor_bg;
    bool is_loading = false;
    QColor code_bg_color;
    double image_scale = 1.0;
    std::optional<QString> current_note_path;
    // The pool of "Copy" buttons over the opening fences on screen, in creation order; it only
    // grows (to the most fences ever on screen at once), and the buttons beyond the fences in view
    // are hidden, never destroyed.
    QList<QToolButton *> copy_buttons;
    // Set by the editor area while a note loads in chunks: more text will be appended at the end, so
    // a table or image reference that reaches the end of the document may still be incomplete and
    // is drawn with the next chunk instead.
    bool more_chunks_pending = false;

    // Block property that remembers the characters a horizontal rule was typed with, so that the
    // saved note keeps them ("---", "***", "_*-"...) where the rule block is drawn.
    static constexpr int rule_text_property = QTextFormat::UserProperty + 0x100;

    // Formatting commands (the format toolbar calls them on the current editor).
    void toggle_bold();
    void toggle_italic();
    void toggle_underline();
    void toggle_highlight();
    void toggle_header(int level);

    // Zoom. zoomIn/zoomOut stand in for QTextEdit's own so every zoom path changes the font size.
    void textZoomIn();
    void textZoomOut();
    void zoomIn(int range = 1);
    void zoomOut(int range = 1);
    // Sets the text size (at least 8 points) without announcing it: how every other editor follows
    // a zoom made in one of them.
    void set_font_size(int points);
    // The heading size for a level (1 to 4, deeper levels as 4) at a text size.
    static qreal heading_point_size(int level, int text_size);

    // Read mode: every Markdown marker hidden, no editing. Hides QTextEdit's non-virtual pair on
    // purpose: while a note loads (or when it could not be read) the widget takes no input without
    // that counting as read mode, so callers see the user's read mode here.
    void setReadOnly(bool flag);
    bool isReadOnly() const { return _read_mode; }

    // Loading state: set from the start of a note's load until its rendering has finished. The
    // editor takes no typing, paste, drop or command meanwhile, so nothing lands between two chunks.
    void set_loading_state(bool flag);
    // A note that could not be read as text is shown locked: never editable, whatever read mode says.
    void set_locked(bool flag);
    bool is_locked() const { return _locked; }
    // A note that must not be written (a link to a file outside the vault, a read-only file) is
    // shown as it is and can be read, copied and exported, but never edited.
    void set_write_protected(bool flag);
    bool is_write_protected() const { return _write_protected; }
    // Whether the user can change the text right now.
    bool accepts_edits() const { return !_read_mode && !is_loading && !_locked && !_write_protected; }

    void apply_theme(const QString &theme_name, const std::optional<QString> &editor_bg = std::nullopt,
                     const QString &text_color = QString(), const QString &global_bg = QString());
    void manual_scroll(QWheelEvent *event);
    void update_margins();
    // The page the document is laid out on at a width, for a document of `characters`. Qt counts
    // a layout's heights in fixed point, and the "endless" page of a text edit is the largest
    // height that holds, 8,388,607 px: a line laid out below it finds no page it fits on, and the
    // layout loops for ever. A note of some ten megabytes is that tall, so a long note gets a page
    // of a height the numbers can still go past.
    static QSizeF page_size_for(qreal width, qsizetype characters);
    // Gives the document that page when its text (or the text about to come in) needs it.
    void fit_page_height(qsizetype characters = -1);
    // Where the view is: the block of its top line, as a cursor so that it follows edits, and how
    // far the view's top is below that block's top.
    struct ViewAnchor {
        QTextCursor block;
        qreal offset = 0;
    };
    ViewAnchor view_anchor() const;
    // Puts that line back at the top of the view at the same height, laying the note out down to it.
    void restore_view(const ViewAnchor &view);
    void update_highlighting();
    void reveal_current_note();

    // Appends one chunk of a note being loaded at the end of the document, then draws the images
    // and tables it completes. With `colours`, the chunk goes in unseen by the highlighter and its
    // lines take the colours worked out for them on the worker threads (their colours must be
    // ready); without, or from a line those colours cannot vouch for, the highlighter colours it.
    void append_chunk(const QString &text, LoadHighlighter *colours = nullptr);

    // The note as it is written to its file: one line per block joined by "\n", no-break spaces
    // kept, the object characters of drawn images removed, rule blocks as the characters typed,
    // drawn tables as their source lines (unchanged) or as pipe rows (changed).
    QString get_markdown_text() const;
    // The same Markdown for the range [from, to) of the document: what copy, cut, drag and the
    // formatting commands take of a selection.
    QString markdown_for_range(int from, int to) const;
    // Forget per-note bookkeeping when the document gets new content.
    void reset_document_state();

    // ---- tables (tablas.h holds the drawing) ----
    void render_tables(int start_pos = 0, int end_pos = -1);
    void insert_table(int rows = 2, int cols = 2);

    // ---- images (note_editor_images.cpp) ----
    void render_images(int start_pos = 0, int end_pos = -1);
    QImage _get_placeholder_image() const;
    void _start_async_image_load(const QString &path);
    void _on_image_loaded(const QString &path, const QImage &image);
    void update_image_sizes();
    void imageZoomIn();
    void imageZoomOut();
    QStringList get_selected_images(const QTextCursor &cursor) const;
    bool cursor_contains_image(const QTextCursor &cursor) const;
    static void clear_image_cache();
    void preload_images(const QStringList &paths, std::function<void()> on_finish_callback = {});
    void _on_preload_single_finished(const QString &path, const QImage &image);
    // The cache key of an image name as the document resolves it against its base URL: the
    // normalised local path, or the normalised address for a name that is no local file.
    QString image_key_for_name(const QString &name) const;
    // Where an embed written in this note leads (the file store's resolver; from the note shown,
    // or from the folder of the document's base URL when no note is set).
    EmbedResolution resolve_embed(const QString &name) const;
    // The note the references of this document are resolved from: the note shown, or the folder of
    // the base URL followed by "/" (a folder context without a note).
    QString embed_context() const;
    static QString image_key_for_url(const QUrl &url);
    // The files drawn images in a range come from that may be deleted from disk with them: local
    // image files inside the vault (the attachment folder lies in it too).
    QStringList _deletable_images(const QTextCursor &cursor) const;

    // ---- paste and drop (note_editor_paste.cpp) ----
    void _save_and_insert_image(const QByteArray &data, const QString &filename, const QImage &image = QImage());

    // ---- code blocks, table of contents, header links (note_editor_code.cpp) ----
    void insert_code_block(const QString &language = QStringLiteral("python"));
    void update_extra_selections();
    void update_copy_buttons();
    void update_copy_buttons_position();
    void copy_code_block();
    void generate_toc();
    void scroll_to_header(const QString &header_target);
    void on_contents_change(int position, int removed, int added);

    // The find bar's marks over the matches in view, drawn with the spelling underlines.
    void set_find_selections(const QList<QTextEdit::ExtraSelection> &selections);

    // The names of the image references of a text, standard form first, then wiki form, as the
    // drawn images carry them (the wiki name cut before its "|" and trimmed).
    static QStringList image_names(const QString &text);

    // ---- drawing for the blocks on screen (note_editor_paint.cpp) ----
    // A block painter draws what belongs to one block and is not a character format: a background
    // across the line, a bar in the margin, an underline. It is called on every paint of the
    // viewport, once for each visible block, top to bottom, with the painter (viewport coordinates,
    // clipped to the area being painted) and the block's rectangle in viewport coordinates (the
    // text column's left edge is x = 0 less the horizontal scroll; the viewport's width is the
    // column's). under_text painters draw before the text, over_text painters after it. A painter
    // reads the block (its text, its state from the highlighter, its layout) and must not change
    // the document. Painters run in the order they were added; the code-block background is the
    // first under_text one.
    enum class PaintLayer { under_text, over_text };
    using BlockPainter = std::function<void(QPainter &painter, const QTextBlock &block, const QRectF &rect)>;
    void add_block_painter(PaintLayer layer, BlockPainter painter);
    struct VisibleBlock {
        QTextBlock block;
        QRectF rect; // viewport coordinates
    };
    // The blocks that reach into `area` of the viewport (all of it when null), top to bottom; blocks
    // inside tables come in document order. Costs what is on screen: the layout finds the first one
    // by its height, and nothing below the area is laid out for it.
    QList<VisibleBlock> visible_blocks(const QRect &area = QRect()) const;

    // ---- links (note_editor_links.cpp) ----
    // Ctrl+click follows the link under the mouse (Ctrl+Shift+click into a new tab); a plain click
    // only places the cursor. A link to a note is handed to the window through note_link_activated
    // (or missing_note_link_activated), one to a heading of this note scrolls there, a web address
    // goes to the desktop's browser, and a link that leads nowhere it can go says so.
    void follow_link(const NoteLink &link, bool new_tab);
    // The link at a point of the viewport, or none.
    std::optional<NoteLink> link_at(const QPoint &viewport_pos) const;
    // Opens a web address; the desktop's browser unless a test put something else here.
    static std::function<bool(const QUrl &)> url_opener;

signals:
    // What the viewport shows may have changed: a scroll or a resize (emitted at once), an edit or
    // a step of the layout (once per turn of the event loop, however many came). Widgets placed
    // over visible blocks, and anything worked out for the blocks on screen only, follow it.
    void visible_blocks_changed();
    // Read mode was switched on or off (setReadOnly with a different flag).
    void read_mode_changed(bool read_only);
    // A link led to the note note_id (relative to the vault); heading is what followed its "#".
    void note_link_activated(const QString &note_id, const QString &heading, bool new_tab);
    // A link led to a note that is not in the vault; note_id is where it would be.
    void missing_note_link_activated(const QString &note_id, bool new_tab);
    // The user zoomed this editor's text (Ctrl++ / Ctrl+-): the new size in points.
    void font_size_changed(int points);


protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    QVariant loadResource(int type, const QUrl &name) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    void _wrap_selection(const QString &start_marker, const QString &end_marker = QString());
    void _adjust_font_size(int delta);
    bool _make_horizontal_rule();
    void _paint_rules(QPainter &painter, const QRect &area) const;
    void _apply_interaction();
    bool _confirm_image_deletion(const QTextCursor &range);
    void _show_loaded_image(const QString &key, const QImage &image);
    // The image as it is shown: at most 800 pixels wide and never wider than the text column, or at
    // the size the reference asks for ("|100", "|100x145"), all times the image zoom.
    QImage _display_image(const QImage &image, const EmbedTarget *size = nullptr) const;
    // The resolution of the drawn embed the document asks for under url, or none for a name this
    // editor did not draw (a pasted image's absolute path).
    const EmbedResolution *_embed_at(const QUrl &url) const;
    void _remember_embed(const QUrl &url, const QString &name);
    QImage _embed_box(const EmbedResolution &r) const;
    QImage _embed_box_unreadable(const EmbedResolution &r) const;
    QString _embed_key(const QUrl &url) const;
    void _retry_missing_embeds();
    void _relayout_images(const QString &key);
    void _track_image(const QTextCursor &at_image, const QString &key);
    void _include_whole_references();
    void _import_markdown_file(const QString &path);
    QString _free_image_name(const QString &folder, const QString &filename) const;
    void _draw_pasted_markdown(int start, int end);
    void _hide_copy_buttons();
    void _place_copy_button(QToolButton *button, const QTextBlock &fence, const QRectF &rect);
    QString _copy_button_style() const;
    void _paint_code_background(QPainter &painter, const QTextBlock &block, const QRectF &rect) const;
    void _on_view_moved();
    void _schedule_view_update();
    // A change of many characters (an undo of a replace-all, a paste of megabytes) goes in unlaid
    // out, and the note is laid out again from here, down to the view at once, the rest in the
    // background.
    void _lay_out_after_bulk_change();
    void _rehighlight_line_at(int position);
    // ---- blocks painted behind the text (note_editor_blocks.cpp) ----
    void _paint_blocks(QPainter &painter, const QRect &area);
    // Hands the code backgrounds and the spelling underlines to QTextEdit as one list.
    void _apply_extra_selections();

    // Whether each block from `first` to `last` belongs to a fenced code block: the highlighter's
    // states where it has been over the blocks, else its fence rule worked out from the text.
    std::vector<bool> _code_lines(const QTextBlock &first, const QTextBlock &last);
    friend class TableHandler;

    // Keys answered with a placeholder: their image is shown as soon as any load of it ends.
    QSet<QString> _waiting_images;
    // What each drawn embed resolved to, under the address the document asks for it by (the image
    // format's name resolved against the base URL), and which addresses show each file.
    struct DrawnEmbed {
        QString name; // the image format's name: the target as written
        EmbedResolution resolution;
    };
    QHash<QUrl, DrawnEmbed> _embeds;
    QHash<QString, QList<QUrl>> _embed_urls;
    QPointer<QObject> _watched_index; // the file index whose changes may bring missing embeds
    // Where each key is drawn, so an arriving image relays out those characters only.
    QHash<QString, QList<QTextCursor>> _image_positions;
    struct Preload {
        int expected = 0;
        int arrived = 0;
        quint64 generation = 0;
        std::function<void()> callback;
    } _preload;
    // While a note loads: the fence state before a few blocks the scans started at or ended in, so
    // that each chunk is scanned from where the text it can change begins, not from the note's
    // start; and the start of a last line whose image references wait for the rest of the line.
    struct FenceCheckpoint {
        QTextCursor before; // at the separator before the block
        bool inside = false;
    };
    std::vector<FenceCheckpoint> _fence_checkpoints;
    QTextCursor _deferred_images;
    // While a note loads: the line of the note (as the document splits lines) that the last block
    // holds, so that an appended chunk knows which of the worked-out colours are its lines'.
    int _loaded_lines = 0;
    // Coalesces the edits and layout steps of one turn of the event loop into one visible_blocks_changed.
    ViewAnchor _tracked_view; // the view at the last scroll, for a change that clears the layout
    QSizeF _bulk_page;         // the page put aside while a large change goes in
    bool _bulk_unlaid = false;
    QTimer *_view_timer = nullptr;
    // Room left beside an image for its hidden reference, so that the image stays on its line.
    static constexpr int image_line_slack = 4;
    QTimer *_image_resize_timer = nullptr;
    qreal _images_sized_for = -1; // the text column width the shown images were scaled for
    // The fence each shown copy button stands at, followed through edits, so that a button stays
    // with its fence while the view scrolls (a "Copied!" stays where it was clicked).
    QHash<QToolButton *, QTextCursor> _button_fences;
    std::vector<BlockPainter> _painters_under;
    std::vector<BlockPainter> _painters_over;
    bool _adjusting_selection = false;
    QList<QTextEdit::ExtraSelection> _find_selections; // drawn with the spelling underlines

    // The custom colours of the last theme switch, kept so that a zoom restyles with them.
    QString _text_color;
    QString _global_bg;

    // A Ctrl+click on a link: the press is kept from the text (no cursor move, no selection) and
    // the release follows the link.
    struct PendingLink {
        int block = -1;
        qsizetype start = 0;
        bool new_tab = false;
    };
    std::optional<PendingLink> _pressed_link;
    void _say_link_cannot_open(const QString &target, const QString &why);


    bool _read_mode = false;
    bool _locked = false;
    bool _write_protected = false;
    bool _has_rule_blocks = false;
    // Follows the previous active block through edits, so it can be re-highlighted even after
    // the text around it changed (a stored QTextBlock may point at a block that no longer exists).
    QTextCursor _active_anchor;
    void _anchor_active_block(const QTextBlock &block);
};
