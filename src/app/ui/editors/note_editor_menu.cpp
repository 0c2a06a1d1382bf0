// NoteEditor: the context menu and the reveal of the note in the platform's file manager.
#include "app/ui/editors/note_editor.h"

#include "app/storage/file_manager.h"
#include "app/utils/diagnostics.h"
#include "app/utils/system_utils.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <memory>

void NoteEditor::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    menu->addSeparator();
    QAction *reveal = menu->addAction(QStringLiteral("Abrir en explorador de archivos"));
    connect(reveal, &QAction::triggered, this, &NoteEditor::reveal_current_note);
    menu->exec(event->globalPos());
}

void NoteEditor::reveal_current_note()
{
    if (!current_note_path || current_note_path->isEmpty() || !fm) {
        diag(QStringLiteral("WARNING: No current note path set in editor."));
        return;
    }
    show_in_explorer(QDir(fm->root_path).filePath(*current_note_path));
}
