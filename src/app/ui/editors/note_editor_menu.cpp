// NoteEditor: the context menu and the reveal of the note in the platform's file manager.
#include "app/ui/editors/note_editor.h"

#include "app/storage/file_manager.h"
#include "app/ui/editors/editor_spelling.h"
#include "app/ui/editors/table_handler.h"
#include "app/ui/features/image_handler.h"
#include "app/ui/reveal_in_file_manager.h"
#include "app/utils/diagnostics.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

namespace {

bool image_char_at(const QTextDocument *doc, int position)
{
    if (position < 0 || position >= doc->characterCount() - 1)
        return false;
    if (doc->characterAt(position) != QChar::ObjectReplacementCharacter)
        return false;
    QTextCursor cursor(const_cast<QTextDocument *>(doc));
    cursor.setPosition(position + 1);
    return cursor.charFormat().isImageFormat();
}

} // namespace

void NoteEditor::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    const QTextCursor at = cursorForPosition(event->pos());

    // The image at the click: the character before the cursor (after it at the start of a line),
    // else the one after it. The file revealed is the one the image was drawn from.
    QString image_file;
    const QTextDocument *doc = document();
    const int position = at.position();
    const bool line_start = at.atBlockStart() && at.block().length() > 1;
    std::optional<int> image;
    if (!line_start && image_char_at(doc, position - 1))
        image = position - 1;
    else if (image_char_at(doc, position))
        image = position;
    if (image) {
        QTextCursor selection(document());
        selection.setPosition(*image);
        selection.setPosition(*image + 1, QTextCursor::KeepAnchor);
        const QStringList files = get_selected_images(selection);
        if (!files.isEmpty())
            image_file = files.first();
    } else {
        static const QStringList extensions{QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                            QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".svg")};
        const QString anchor = anchorAt(event->pos());
        for (const QString &ext : extensions) {
            if (anchor.endsWith(ext, Qt::CaseInsensitive)) {
                const std::optional<QString> file = ImageHandler::find_image_file(
                    image_key_for_name(anchor), fm ? fm->root_path : QString(),
                    fm ? ImageHandler::attachment_folder(fm->root_path) : QString());
                if (file)
                    image_file = *file;
                break;
            }
        }
    }
    if (!image_file.isEmpty()) {
        menu->addSeparator();
        QAction *reveal_image = menu->addAction(QStringLiteral("Abrir en explorador de archivos"));
        connect(reveal_image, &QAction::triggered, this, [this, image_file] { reveal_in_file_manager(this, image_file); });
        menu->addSeparator();
    }

    if (at.currentTable())
        TableHandler::handle_context_menu(this, menu.get(), at);
    // Corrections first, where the pointer is: they are what a right click on an underlined word
    // is for.
    spelling->add_menu_entries(menu.get(), position);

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
    reveal_in_file_manager(this, QDir(fm->root_path).filePath(*current_note_path));
}
