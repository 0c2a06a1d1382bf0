#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

class FileInfoPage;
class FileManager;
class FindBar;
class MarkdownHighlighter;
class NoteEditor;
class NoteReadView;
class NoticeBar;
class QStackedWidget;
class QTimer;
class QUrl;
class TitleEditor;
class LoadHighlighter;
class VaultWatcher;

// The further options of a note load.
struct LoadOptions {
    bool preload_images = false;
    bool async_load = true;
};

// What a save did. `title` is the title text, or none when the area shows no note. `ok` is false
// only when text that differs from the file could not be written; it then stays in the editor and
// `error` says why, for the alert.
struct SaveResult {
    std::optional<QString> title;
    bool ok = true;
    QString error;
};

// The content of one editor tab: the title line above the Markdown editor. It loads a note without
// blocking the window (deferred start, the read on the reader thread, the colours of a big note worked
// out on worker threads meanwhile (LoadHighlighter), then chunks of 10000 characters,
// one per turn of the event loop) and saves it back, never writing what the user did not have in
// front of them: a note that was not read as text is never written, unchanged text is not written
// again, a file changed on disk behind the editor is never overwritten, and a note moved away or
// deleted by another program is never written back under its old name unless the user says so.
//
// The note's file is watched while it is shown: a change by another program is followed at once
// (reloaded when the tab has no edits of its own; with edits, the edits go to a copy and the tab
// shows the file as the other program left it), a rename of the note or of a folder above it is
// followed, and a note that is gone says so in the notice bar.
//
// The class is spread over two files: editor_area.cpp (widgets, theme, loading) and
// editor_area_save.cpp (saving and the comparison with the file on disk).
class EditorArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int chunk_size = 10000;
    // How long one turn of the event loop may spend putting chunks of a note in.
    static constexpr int chunk_turn_ms = 12;

    explicit EditorArea(FileManager *file_manager, QWidget *parent = nullptr);
    ~EditorArea() override;

    FileManager *fm; // shared; owned by the main window
    QString current_note_id;
    FindBar *find_bar = nullptr; // above the title; hidden until Ctrl+F or Ctrl+H
    TitleEditor *title_edit = nullptr;
    NoticeBar *notice_bar = nullptr; // between the title and the text; hidden without notices
    NoteEditor *text_editor = nullptr;
    // Shown instead of the text editor for a file that is no note (an image, binary data, a note too
    // large to open); hidden otherwise.
    FileInfoPage *file_page = nullptr;
    // Read mode: the note rendered, in place of the editor while the editor is read-only.
    NoteReadView *read_view = nullptr;
    MarkdownHighlighter *highlighter = nullptr;
    std::deque<QString> _pending_chunks;
    // The colours of the note being loaded, worked out on worker threads while its chunks go in; the
    // offset into the note's text where the next chunk starts.
    std::unique_ptr<LoadHighlighter> _load_colours;
    qsizetype _next_chunk_at = 0;
    QString _tab_note_id; // kept by the tabbed editor

    void setup_ui();
    void apply_current_theme();
    void switch_theme(const QString &theme_name, const QString &text_color = QString(),
                      const QString &global_bg = QString());
    void set_file_manager(FileManager *file_manager);

    // Starts loading a note (or shows a folder). Returns false, changing nothing, when the note shown
    // has edits that could not be saved: the alert has been shown and the text stays.
    bool load_note(const QString &note_id, bool is_folder = false, const QString &title = QString(),
                   bool preload_images = false, bool async_load = true);
    SaveResult save_current_note(bool silent = false);
    void show_folder_placeholder(const QString &title);
    void clear();

    // Selects the first occurrence of text in the note (ignoring case) and scrolls to it; while the
    // note is still loading, once it is in. Nothing happens when the text does not occur, or when
    // another load comes first.
    void select_first_match(const QString &text);

    // The editor holds edits that are not in the note's file.
    bool has_unsaved_changes() const;
    // Saves unsaved edits before the area shows something else; on failure shows the alert and
    // returns false, and the caller must keep the text.
    bool save_before_leaving();
    void alert_save_failure(const SaveResult &result);

    // Once the note being loaded is in, the keyboard goes to its title with the name selected, so
    // that typing names it (a note just made).
    void edit_title_after_load();

    // Where the user is in the note: the cursor, and the scroll as the position of the text at the
    // top of the view (unlike a scroll bar's value, it means the same line at any width).
    struct ViewPosition {
        int cursor = 0;
        int top = 0;
    };
    // The view now; while a note loads, the one it will be shown at.
    ViewPosition view_position() const;
    // Shows the note being loaded at this view once it is in (a session coming back). Call after
    // load_note; a later load forgets it.
    void restore_view_after_load(const ViewPosition &view);
    // Compares the note's file with what the area last read or wrote and follows what happened to
    // it (run shortly after the file or a folder above it is reported changed). Writes nothing but a
    // conflict copy.
    void check_outside_change();

    // Keys of the notices this area shows about its note's file.
    static inline const QString missing_notice = QStringLiteral("note_missing");
    static inline const QString conflict_notice = QStringLiteral("note_conflict");
    // Keys of the area's own notices in notice_bar.
    static constexpr const char *outside_vault_notice = "outside_vault";
    static constexpr const char *read_only_notice = "read_only";
    static constexpr const char *save_failed_notice = "save_failed";

    bool eventFilter(QObject *obj, QEvent *event) override;

    // Whether the rendered note is on screen (read mode of a note read as text).
    bool showing_rendered() const;

signals:
    void status_message(const QString &text, int timeout_ms);
    void note_loaded(bool loaded);
    // The area now shows its note under another id: another program renamed the note, or a folder
    // above it, and the area followed.
    void note_id_changed(const QString &old_id, const QString &new_id);
    // The user typed a new name into the title of the note shown. Whoever renames the note tells
    // the area its new id (as for any rename); while the id stays, the title shows the file's name.
    void rename_requested(const QString &note_id, const QString &name);
    // The user asked, from a notice, to open a note (a conflict copy) in a tab of its own.
    void open_note_requested(const QString &note_id);
    // The user asked, from a notice, to close this tab without saving (its note is gone).
    void close_requested();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    // What the file looked like when this area last read or wrote it. The device and inode tell
    // the same file under another name (a rename) from another file under the same name.
    struct FileStamp {
        bool exists = false;
        std::int64_t size = 0;
        std::int64_t mtime_ns = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        friend bool operator==(const FileStamp &, const FileStamp &) = default;
    };
    struct DiskCopy {
        QString text;    // exactly as read or written
        FileStamp stamp; // taken before the read, so a change racing the read shows as a changed stamp
    };
    enum class DiskCheck { unchanged, changed, missing };

    void _perform_load_note(quint64 load, const QString &note_id, bool preload_images, bool async_load);
    void _on_read_finished(quint64 load, const QString &note_id, const std::optional<QString> &content,
                           bool preload_images, bool async_load);
    void _on_content_ready(quint64 load, const std::optional<QString> &content, const QString &note_id,
                           bool preload_images, bool async_load);
    void _start_rendering(quint64 load, const QString &text, bool async_load);
    void _load_next_chunk(quint64 load);
    void _append_pending_chunk();
    void _drop_pending_chunks();
    void _leave_unlaid_insertion();
    void _finish_loading(quint64 load);
    void _show_unreadable_note(quint64 load, const QString &note_id);
    // The title takes typing exactly when the note shown can be edited.
    void _update_title_editable();
    void _commit_title();
    void _revert_title();
    QString _file_title() const; // the note's file name without ".md"
    void _show_file_page(quint64 load, const QString &note_id, const QString &reason);
    void _show_image_page(quint64 load, const QString &note_id);
    void _reset_page();
    void _protect_if_unwritable(const QString &note_id);
    void _show_save_failure(const QString &store_error, const QString &described);
    void _set_base_url_for(const QString &note_id);
    void _select_first_match_now(const QString &text);

    // Read mode: shows the rendered note at the editor's line, or the editor again at the line the
    // reader got to (where it was, when the reader did not scroll).
    void _on_read_mode_changed(bool read_only);
    void _show_rendered();
    void _show_editor();
    void _on_read_link(const QUrl &url);
    int _editor_top_line() const;
    void _scroll_editor_to_line(int line);

    static FileStamp _stamp_of(const QString &abs_path);
    DiskCheck _check_disk(std::optional<QString> &disk_text);
    void _reload_from_disk();
    SaveResult _write(SaveResult result, const QString &text, bool silent);
    // Edits in the tab and another text on disk: the edits go to a copy beside the note, and the
    // tab shows the note as it is on disk, with a notice that names the copy.
    SaveResult _resolve_conflict(SaveResult result, const QString &text);
    QString _free_conflict_id(const QString &note_id) const;
    static QString _describe_write_failure(const QString &abs_path);

    // The note's file under its new name when another program renamed it or a folder above it (the
    // same file, found by its inode among the neighbours of each folder on its path); none when it
    // was deleted or moved elsewhere.
    std::optional<QString> _find_moved_note() const;
    void _follow_move(const QString &new_id);
    void _show_missing_notice();
    void _save_here_again();
    void _show_conflict_notice(const QString &copy_id);
    void _compare_with_copy(const QString &copy_id);

    // Keeps the watcher's watch on the file of the note shown, and only on it.
    void _watch_current_file();
    void _connect_watcher();
    void _on_watched_change(const QString &path, bool is_file);

    // Every load, folder page, clearing and file-store change takes a new number; a deferred step
    // of an older load sees that it has been superseded and does nothing.
    quint64 _load_serial = 0;
    QSizeF _page_size; // the document's, kept aside while a note goes in unlaid out
    bool _inserting_unlaid = false;

    FileStamp _stamp_at_read;
    // The file as last read or written; none while nothing was read as text (missing or undecodable
    // file, a folder, nothing shown): such a note is never written.
    std::optional<DiskCopy> _disk;
    // The view the load in progress ends at: the one before a reload of an unedited note changed on
    // disk (_announce_reload: the status line says so), or one a session asked for.
    std::optional<ViewPosition> _restore_view;
    // A scroll waiting for the editor to be shown at its real size (a tab in the background, the
    // window before it first appears): only then do lines have their place. Only its top counts;
    // the cursor was put back at once.
    std::optional<ViewPosition> _pending_view;
    bool _announce_reload = false;
    bool _edit_title_after_load = false;
    bool _committing_title = false;
    void _apply_view(const ViewPosition &view);
    void _apply_scroll(int top);
    // Scrolls the line of a position to the top; false while the layout has not reached it.
    bool _scroll_line_to_top(int position);
    // A line the layout of a long note has not reached yet is scrolled to once it gets there (the
    // layout goes on after the load), unless the user has scrolled meanwhile or another load began.
    QMetaObject::Connection _scroll_follow;
    // The text put in the editor differs from the file (stray U+FFFC removed), so the next save
    // writes it although the user typed nothing.
    bool _loaded_text_normalised = false;
    // The tab shows file_page: no status message about loading text.
    bool _showing_file_page = false;
    QStackedWidget *_pages = nullptr; // the editor, or the rendered note
    int _read_entry_line = 0;         // the rendered note's top line when read mode began

    QPointer<VaultWatcher> _watcher;           // the watcher _watched_path is registered with
    QString _watched_path;                     // absolute; empty while no note's file is watched
    QPointer<VaultWatcher> _connected_watcher; // the watcher whose signals reach this area
    QTimer *_outside_check_timer = nullptr;    // gathers a burst of change reports into one check
};
