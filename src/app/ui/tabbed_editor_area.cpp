/*
 * Hosts one EditorArea per tab and passes the editors' signals on as its own, so a listener
 * connects once, whichever tab is in front. Opening a note either adds a tab through
 * create_new_tab(), which does the wiring, or reuses the current one after its note has been
 * saved. Each area carries the id of the note its tab stands for, and the tooltip is derived from
 * that id. Tabs can be dragged, so handlers keep the area or button and look up its index when
 * they run. Closing the last tab empties it instead of removing it, which keeps an editor
 * available.
 */
#include "app/ui/tabbed_editor_area.h"

#include "app/storage/app_settings.h"
#include "app/themes/theme_manager.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/title_editor.h"
#include "app/ui/plain_tool_tip.h"
#include "app/utils/diagnostics.h"

#include <QEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString no_note = QStringLiteral("Sin nota");

} // namespace

// fm is set before setup_ui() runs, because the first tab's editor is built with it.
TabbedEditorArea::TabbedEditorArea(FileManager *file_manager, QWidget *parent) : QWidget(parent), fm(file_manager)
{
    setup_ui();
}

void TabbedEditorArea::setup_ui()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tab_widget = new QTabWidget(this);
    // Qt's own close buttons stay off; _customize_tab_close_button() supplies one for each tab and
    // emits tabCloseRequested itself.
    tab_widget->setTabsClosable(false);
    tab_widget->setMovable(true);
    tab_widget->setDocumentMode(true);
    // The style's base line under a document-mode bar is drawn in a light grey whatever the theme:
    // a bright seam on the dark themes. The selected tab's own border frames the page instead.
    tab_widget->tabBar()->setDrawBase(false);
    layout->addWidget(tab_widget);
    // Tooltips hold note paths, which are file names from the disk: shown as plain text.
    tab_widget->tabBar()->installEventFilter(this);
    connect(tab_widget, &QTabWidget::tabCloseRequested, this, [this](int index) { close_tab(index); });
    connect(tab_widget, &QTabWidget::currentChanged, this, &TabbedEditorArea::on_tab_changed);
    // The area starts with one empty tab, so there is a current editor before any note is opened.
    create_new_tab(no_note, QString());
    update_tab_visibility();
}

void TabbedEditorArea::update_tab_visibility()
{
    tab_widget->tabBar()->setVisible(tab_widget->count() > 1);
}

// Adds a wired tab at the end but neither loads the note nor brings the tab to the front;
// open_note_in_new_tab() does both afterwards.
EditorArea *TabbedEditorArea::create_new_tab(const QString &title, const QString &note_id)
{
    auto *area = new EditorArea(fm, this);
    // A tab opened after a theme switch has missed it, so the last theme is applied here. Before
    // the first switch there is nothing to apply.
    if (_applied_theme)
        area->switch_theme(_applied_theme->name, _applied_theme->text_color, _applied_theme->global_bg);
    // current_note_id() answers from this field, while close_tab() decides whether to save by the
    // editor's own current_note_id.
    area->_tab_note_id = note_id;
    connect(area, &EditorArea::status_message, this, &TabbedEditorArea::status_message);
    connect(area, &EditorArea::rename_requested, this, &TabbedEditorArea::rename_requested);
    connect(area->text_editor, &NoteEditor::read_mode_changed, this, &TabbedEditorArea::read_mode_changed);
    connect(area->text_editor, &QTextEdit::textChanged, this, &TabbedEditorArea::content_changed);
    connect(area->text_editor, &NoteEditor::note_link_activated, this, &TabbedEditorArea::note_link_activated);
    connect(area->text_editor, &NoteEditor::missing_note_link_activated, this,
            &TabbedEditorArea::missing_note_link_activated);
    connect(area, &EditorArea::note_id_changed, this,
            [this, area](const QString &, const QString &new_id) { _on_note_id_changed(area, new_id); });
    // The text size is one for the whole application: a zoom in one tab resizes every tab, and
    // the next start (and every tab opened later) begins at it.
    connect(area->text_editor, &NoteEditor::font_size_changed, this, [this](int points) {
        app_settings::text_font_size.write(points);
        for (int i = 0; i < tab_widget->count(); ++i)
            _area_at(i)->text_editor->set_font_size(points);
    });
    connect(area, &EditorArea::open_note_requested, this, [this](const QString &id) { open_note_in_new_tab(id); });
    // The note is gone and the user chose not to bring it back: nothing of it is saved on the way.
    connect(area, &EditorArea::close_requested, this, [this, area] {
        // The index is -1 when the tab was already removed and the area is only waiting for its
        // deferred deletion.
        const int index = tab_widget->indexOf(area);
        if (index < 0)
            return;
        // Must come before close_tab(), which saves whatever note the editor still names.
        area->clear();
        close_tab(index);
    });
    const int index = tab_widget->addTab(area, title);
    tab_widget->setTabToolTip(index, _get_tooltip_text(note_id));
    _customize_tab_close_button(index);
    update_tab_visibility();
    return area;
}

void TabbedEditorArea::_customize_tab_close_button(int index)
{
    // Created without a parent: setTabButton() hands it to the tab bar.
    auto *button = new QPushButton(QString(QChar(0x00D7)));
    button->setFlat(true);
    button->setFixedSize(18, 18);
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(true);
    button->setFont(font);
    const TabColors &c = ThemeManager::get_colors(app_settings::theme.read()).tabs;
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 9px; background: transparent; color: %1; "
                       "padding: 0px; }"
                       "QPushButton:hover { background: %2; color: %3; }"
                       "QPushButton:pressed { background: %4; }")
            .arg(c.close_text, c.close_hover_background, c.close_hover_text, c.close_pressed_background));
    // The tab's index changes when tabs are dragged or closed; look it up at the moment of the click.
    connect(button, &QPushButton::clicked, this, [this, button] {
        QTabBar *bar = tab_widget->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabButton(i, QTabBar::RightSide) == button) {
                // Sent through the tab widget's signal, so a click takes the route connected in
                // setup_ui(). The return matters too: the bar may have lost a tab by now, and the
                // loop must not go on over it.
                emit tab_widget->tabCloseRequested(i);
                return;
            }
        }
    });
    tab_widget->tabBar()->setTabButton(index, QTabBar::RightSide, button);
}

// Takes the last part of the path without its extension: "work\ideas\plan.md" gives "plan", and a
// folder id "work/ideas" gives "ideas". Only a lower-case ".md" is cut off. The replacement works
// on a copy, as the id itself must keep its separators.
QString TabbedEditorArea::_title_from_id(const QString &note_id)
{
    QString name = QFileInfo(QString(note_id).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (name.endsWith(QLatin1String(".md")))
        name.chop(3);
    return name;
}

EditorArea *TabbedEditorArea::open_note_in_new_tab(const QString &note_id, bool is_folder, const QString &title)
{
    diag(QStringLiteral("DEBUG TabbedEditor: open_note_in_new_tab called - note_id=%1, title=%2").arg(note_id, title));
    // A title from the caller wins over the one derived from the id. With neither, the tab is a
    // blank one and nothing is loaded.
    const QString tab_title = title.isEmpty() && !note_id.isEmpty() ? _title_from_id(note_id) : title;
    EditorArea *area = create_new_tab(tab_title.isEmpty() ? QStringLiteral("Nueva nota") : tab_title, note_id);
    if (!note_id.isEmpty())
        area->load_note(note_id, is_folder, tab_title);
    // New tabs are appended, so the last index is the one just created.
    tab_widget->setCurrentIndex(tab_widget->count() - 1);
    return area;
}

// Returns false when the note being left could not be saved, or when load_note() itself returns
// false.
bool TabbedEditorArea::open_note_in_current_tab(const QString &note_id, bool is_folder, const QString &title,
                                                const LoadOptions &options)
{
    const int index = tab_widget->currentIndex();
    if (index < 0) {
        open_note_in_new_tab(note_id, is_folder, title);
        return true;
    }
    EditorArea *area = _area_at(index);
    // Saved before the tab takes the new note's name, so a refusal leaves the tab as it was.
    if (!note_id.isEmpty() && !area->save_before_leaving())
        return false;
    const QString tab_title = title.isEmpty() && !note_id.isEmpty() ? _title_from_id(note_id) : title;
    // Text, id and tooltip change before the load, so the tab already names the new note while it
    // is being read.
    tab_widget->setTabText(index, tab_title.isEmpty() ? no_note : tab_title);
    area->_tab_note_id = note_id;
    tab_widget->setTabToolTip(index, _get_tooltip_text(note_id));
    if (!note_id.isEmpty())
        return area->load_note(note_id, is_folder, tab_title, options.preload_images, options.async_load);
    return true;
}

// Shows the whole path, where the tab text has only the last part: "work\ideas/plan.md" becomes
// "work / ideas / plan". Empty parts, as from a doubled slash, are dropped.
QString TabbedEditorArea::_get_tooltip_text(const QString &note_id)
{
    if (note_id.isEmpty())
        return no_note;
    QString path = note_id;
    if (path.endsWith(QLatin1String(".md")))
        path.chop(3);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QStringLiteral(" / "));
}

// Returns true when the tab was removed or, being the last, emptied; false when there is no such
// tab or its note is unsaved and the tab has to stay open.
bool TabbedEditorArea::close_tab(int index)
{
    EditorArea *area = _area_at(index);
    if (!area)
        return false;
    if (!area->current_note_id.isEmpty()) {
        const SaveResult saved = area->save_current_note(false);
        if (!saved.ok) {
            // A failed save goes to the settle_unsaved callback, which decides whether closing may
            // go on. Without a callback the failure is shown and the tab stays, so the text is not
            // lost.
            if (!settle_unsaved) {
                area->alert_save_failure(saved);
                return false;
            }
            if (!settle_unsaved(area, saved))
                return false;
        }
    }
    // The last tab is reset to the state setup_ui() gave it, and the area object lives on.
    if (tab_widget->count() <= 1) {
        area->clear();
        tab_widget->setTabText(index, no_note);
        tab_widget->setTabToolTip(index, no_note);
        area->_tab_note_id.clear();
        return true;
    }
    // removeTab() takes the page out of the tab widget but does not delete it, so the area still
    // has to be disposed of below.
    tab_widget->removeTab(index);
    // Completions still on their way (the note read, deferred load steps) hold only guarded
    // references or are timers owned by the area, so none can reach it once it is gone.
    area->hide();
    // Deferred because the call may come from the area's own close_requested signal; deleting it
    // at once would destroy the sender while it is still emitting.
    area->deleteLater();
    update_tab_visibility();
    return true;
}

void TabbedEditorArea::on_tab_changed(int)
{
    // The main window reacts to the tab widget's currentChanged itself.
}

SaveResult TabbedEditorArea::save_current_note(bool silent)
{
    EditorArea *area = get_current_editor();
    return area ? area->save_current_note(silent) : SaveResult{};
}

// Null for an index out of range, -1 included. The loops over all tabs use the result unchecked,
// which holds as long as every page added is an EditorArea.
EditorArea *TabbedEditorArea::_area_at(int index) const
{
    return qobject_cast<EditorArea *>(tab_widget->widget(index));
}

EditorArea *TabbedEditorArea::get_current_editor() const
{
    return _area_at(tab_widget->currentIndex());
}

QString TabbedEditorArea::current_note_id() const
{
    const EditorArea *area = get_current_editor();
    return area ? area->_tab_note_id : QString();
}

void TabbedEditorArea::set_file_manager(FileManager *file_manager)
{
    // Kept for tabs opened later; the loop below reaches those already open. switch_theme() works
    // in the same two steps.
    fm = file_manager;
    for (int i = 0; i < tab_widget->count(); ++i)
        _area_at(i)->set_file_manager(file_manager);
}

void TabbedEditorArea::switch_theme(const QString &theme_name, const QString &text_color, const QString &global_bg)
{
    _applied_theme = AppliedTheme{theme_name, text_color, global_bg};
    for (int i = 0; i < tab_widget->count(); ++i)
        _area_at(i)->switch_theme(theme_name, text_color, global_bg);
}

// The pointer belongs to the tab in front and changes with it, so callers should ask again rather
// than keep it. Null when there is no tab.
NoteEditor *TabbedEditorArea::text_editor() const
{
    const EditorArea *area = get_current_editor();
    return area ? area->text_editor : nullptr;
}

TitleEditor *TabbedEditorArea::title_edit() const
{
    const EditorArea *area = get_current_editor();
    return area ? area->title_edit : nullptr;
}

bool TabbedEditorArea::load_note(const QString &note_id, bool is_folder, const QString &title,
                                 const LoadOptions &options)
{
    return open_note_in_current_tab(note_id, is_folder, title, options);
}

void TabbedEditorArea::next_tab()
{
    const int count = tab_widget->count();
    // Wraps around: with 3 tabs, index 2 leads to (2 + 1) % 3 = 0.
    if (count > 1)
        tab_widget->setCurrentIndex((tab_widget->currentIndex() + 1) % count);
}

void TabbedEditorArea::previous_tab()
{
    const int count = tab_widget->count();
    // count is added first because % keeps the sign in C++: with 3 tabs, index 0 gives (0 + 3 - 1)
    // % 3 = 2, where (0 - 1) % 3 would give -1, which is no tab.
    if (count > 1)
        tab_widget->setCurrentIndex((tab_widget->currentIndex() + count - 1) % count);
}

void TabbedEditorArea::clear()
{
    if (EditorArea *area = get_current_editor())
        area->clear();
}

bool TabbedEditorArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tab_widget->tabBar() && event->type() == QEvent::ToolTip) {
        QTabBar *bar = tab_widget->tabBar();
        auto *help = static_cast<QHelpEvent *>(event);
        // -1 when the pointer is over the bar but not over a tab; the text and rectangle are then
        // empty.
        const int index = bar->tabAt(help->pos());
        show_plain_tool_tip(help, index < 0 ? QString() : bar->tabToolTip(index), bar,
                            index < 0 ? QRect() : bar->tabRect(index));
        // Consumes the event, so the bar does not go on to show its own tooltip, which could read
        // a file name as rich text.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Keeps the tab in step when its note gets another id: "work/plan.md" changed to "work/draft.md"
// gives the text "draft" and the tooltip "work / draft". A title passed in at opening is replaced
// too.
void TabbedEditorArea::_on_note_id_changed(EditorArea *area, const QString &new_id)
{
    const int index = tab_widget->indexOf(area);
    if (index < 0)
        return;
    area->_tab_note_id = new_id;
    tab_widget->setTabText(index, _title_from_id(new_id));
    tab_widget->setTabToolTip(index, _get_tooltip_text(new_id));
}
