// MainWindow: links between notes. A link followed in an editor opens its note; a rename or move in
// the tree brings the links to it up to date (LinkUpdateManager).
#include "app/ui/views/main_window.h"

#include "app/models/note_tree_model.h"
#include "app/storage/file_manager.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/managers/link_update_manager.h"
#include "app/ui/sidebar.h"
#include "app/ui/tabbed_editor_area.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStatusBar>
#include <memory>

void MainWindow::_setup_links()
{
    connect(tabbed_editor, &TabbedEditorArea::note_link_activated, this, &MainWindow::open_linked_note);
    connect(tabbed_editor, &TabbedEditorArea::missing_note_link_activated, this, &MainWindow::create_linked_note);

    link_updates = std::make_unique<LinkUpdateManager>(fm, this);
    // Unsaved edits are written first, so the notes are read (and rewritten) as they are shown.
    connect(link_updates.get(), &LinkUpdateManager::save_requested, this, [this] { save_all_tabs(true); });
    connect(link_updates.get(), &LinkUpdateManager::notes_rewritten, this, &MainWindow::_reload_rewritten_notes);
    connect(link_updates.get(), &LinkUpdateManager::finished, this, [this](int count) {
        if (count > 0)
            statusBar()->showMessage(count == 1 ? QStringLiteral("Enlaces actualizados en 1 nota.")
                                                : QStringLiteral("Enlaces actualizados en %1 notas.").arg(count),
                                     3000);
    });
}

void MainWindow::_reload_rewritten_notes(const QStringList &ids)
{
    QSet<QString> rewritten;
    for (const QString &id : ids)
        rewritten.insert(QDir::fromNativeSeparators(id));
    for (EditorArea *area : _areas()) {
        if (!rewritten.contains(QDir::fromNativeSeparators(area->current_note_id)))
            continue;
        // Without edits of its own the tab shows the file as it is now. A tab typed into meanwhile
        // keeps its text; its next save finds the file changed and keeps both versions.
        if (!area->has_unsaved_changes())
            area->save_current_note(true);
    }
}

void MainWindow::open_linked_note(const QString &note_id, const QString &heading, bool new_tab)
{
    EditorArea *area = tabbed_editor->get_current_editor();
    const bool shown_here = area && QDir::fromNativeSeparators(area->current_note_id) == QDir::fromNativeSeparators(note_id);
    if (!new_tab && shown_here) {
        if (!heading.isEmpty())
            area->text_editor->scroll_to_header(heading);
        return;
    }
    if (new_tab) {
        area = tabbed_editor->open_note_in_new_tab(note_id, false, QFileInfo(note_id).fileName());
    } else {
        on_sidebar_note_selected(note_id, false);
        area = tabbed_editor->get_current_editor();
        if (!area || area->current_note_id != note_id)
            return; // the tab kept its note: its edits could not be saved (alert shown)
    }
    {
        // The tree follows, without opening the note a second time.
        const QSignalBlocker blocker(sidebar);
        sidebar->select_note(note_id);
    }
    area->text_editor->setFocus();
    if (heading.isEmpty())
        return;
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(area, &EditorArea::note_loaded, area, [area, heading, once](bool) {
        QObject::disconnect(*once);
        area->text_editor->scroll_to_header(heading);
    });
}

void MainWindow::create_linked_note(const QString &note_id, bool new_tab)
{
    QString shown = note_id;
    if (shown.endsWith(QLatin1String(".md")))
        shown.chop(3);
    if (!ModernConfirm::show(this, QStringLiteral("Crear nota"),
                             QStringLiteral("La nota «%1» no existe. ¿Quieres crearla?").arg(shown),
                             QStringLiteral("Crear"), QStringLiteral("Cancelar")))
        return;
    const QString id = QDir::fromNativeSeparators(note_id);
    const qsizetype slash = id.lastIndexOf(u'/');
    const std::optional<QString> parent = slash < 0 ? std::nullopt : std::optional<QString>(id.left(slash));
    QString name = id.mid(slash + 1);
    name.chop(3); // ".md": the tree adds it again
    const std::optional<QString> created = sidebar->model->add_note(name, parent, false);
    if (!created) {
        ModernAlert::show(this, QStringLiteral("Error"), QStringLiteral("No se pudo crear la nota «%1».").arg(shown));
        return;
    }
    open_linked_note(*created, QString(), new_tab);
}
