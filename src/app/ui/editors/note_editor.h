#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFormat>
#include <optional>

class FileManager;
class MarkdownHighlighter;
class QMenu;

// The Markdown text editor of one tab. Its document holds the note as plain Markdown; the
// highlighter draws it, hiding the markers off the line being edited. The class is spread over
// companion files by concern: note_editor.cpp (state, view, theme, keys and mouse),
// note_editor_commands.cpp (formatting commands), note_editor_text.cpp (the text that is saved),
// note_editor_menu.cpp (context menu and reveal).
class NoteEditor : public QTextEdit {
    Q_OBJECT
public:
    explicit NoteEditor(FileManager *file_manager, QWidget *parent = nullptr);

    FileManager *fm; // shared with the editor area; owned by the main window
    QPointer<MarkdownHighlighter> highlighter;
    QString current_theme = QStringLiteral("Light");
    int current_font_size = 14;
    std::optional<QString> current_editor_bg;
    bool is_loading = false;
    QColor code_bg_color;
    double image_scale = 1.0;
    std::optional<QString> current_note_path;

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
    // Whether the user can change the text right now.
    bool accepts_edits() const { return !_read_mode && !is_loading && !_locked; }

    void apply_theme(const QString &theme_name, const std::optional<QString> &editor_bg = std::nullopt,
                     const QString &text_color = QString(), const QString &global_bg = QString());
    void manual_scroll(QWheelEvent *event);
    void update_margins();
    void update_highlighting();
    void reveal_current_note();

    // Appends one chunk of a note being loaded at the end of the document.
    void append_chunk(const QString &text);

    // The note as it is written to its file: one line per block joined by "\n", no-break spaces
    // kept, the object characters of drawn images removed, rule blocks as the characters typed.
    QString get_markdown_text() const;
    // Forget per-note bookkeeping when the document gets new content.
    void reset_document_state();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _wrap_selection(const QString &start_marker, const QString &end_marker = QString());
    void _adjust_font_size(int delta);
    bool _make_horizontal_rule();
    void _apply_interaction();

    bool _read_mode = false;
    bool _locked = false;
    bool _has_rule_blocks = false;
    // Follows the previous active block through edits, so it can be re-highlighted even after
    // the text around it changed (a stored QTextBlock may point at a block that no longer exists).
    QTextCursor _active_anchor;
};
