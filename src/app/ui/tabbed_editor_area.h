#pragma once

#include "app/ui/editor_area.h"

#include <QString>
#include <optional>
#include <QWidget>
#include <functional>

class FileManager;
class NoteEditor;
class QTabWidget;
class TitleEditor;

// The editor pane: a tab widget whose every page is an EditorArea. It always holds at least one tab,
// shows the tab bar only from two tabs on, re-emits the signals of all its areas, and presents the
// current tab to the rest of the program as if it were the only editor.
class TabbedEditorArea : public QWidget {
    Q_OBJECT
public:
    explicit TabbedEditorArea(FileManager *file_manager, QWidget *parent = nullptr);

    FileManager *fm; // shared; owned by the main window
    QTabWidget *tab_widget = nullptr;

    void setup_ui();
    void update_tab_visibility();
    EditorArea *create_new_tab(const QString &title, const QString &note_id);
    void _customize_tab_close_button(int index);

    EditorArea *open_note_in_new_tab(const QString &note_id, bool is_folder = false, const QString &title = QString());
    // False when the current tab keeps its note because its edits could not be saved (alert shown).
    bool open_note_in_current_tab(const QString &note_id, bool is_folder = false, const QString &title = QString(),
                                  const LoadOptions &options = LoadOptions());
    static QString _get_tooltip_text(const QString &note_id);
    // False when the tab stays because its note could not be saved (text kept): settle_unsaved was
    // answered "Cancelar", or, without it, the alert was shown.
    bool close_tab(int index);
    // Asked when a closing tab's edits cannot be written; true lets the tab close (the text went
    // elsewhere, or the user gave it up). Set by the window, which offers the ways out.
    std::function<bool(EditorArea *, const SaveResult &)> settle_unsaved;
    void on_tab_changed(int index);
    SaveResult save_current_note(bool silent = false);

    EditorArea *get_current_editor() const; // also the source of the current tab's note_loaded
    QString current_note_id() const;
    void set_file_manager(FileManager *file_manager);
    void switch_theme(const QString &theme_name, const QString &text_color = QString(),
                      const QString &global_bg = QString());

    NoteEditor *text_editor() const;
    TitleEditor *title_edit() const;
    bool load_note(const QString &note_id, bool is_folder = false, const QString &title = QString(),
                   const LoadOptions &options = LoadOptions());
    void clear();

    // Tab navigation, wrapping around at either end.
    void next_tab();
    void previous_tab();
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void status_message(const QString &text, int timeout_ms);
    void content_changed();
    // A tab's title was edited into a new name for its note (EditorArea::rename_requested).
    void rename_requested(const QString &note_id, const QString &name);
    // An editor's read mode changed, by the user or by a load (which always leaves it).
    void read_mode_changed();
    // A link followed in any tab's editor (NoteEditor's signals of the same names).
    void note_link_activated(const QString &note_id, const QString &heading, bool new_tab);
    void missing_note_link_activated(const QString &note_id, bool new_tab);

private:
    // The theme the window applied last, given to every tab opened afterwards. A new tab would
    // otherwise take the theme of the application settings without the custom colours, which
    // differs from the window's when the vault's configuration names another theme.
    struct AppliedTheme {
        QString name, text_color, global_bg;
    };
    std::optional<AppliedTheme> _applied_theme;

    EditorArea *_area_at(int index) const;
    static QString _title_from_id(const QString &note_id);
    void _on_note_id_changed(EditorArea *area, const QString &new_id);
};
