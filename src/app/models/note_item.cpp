/*
 * Answers the id and folder roles straight from the item's fields, so setData on those roles
 * changes nothing data returns.
 */
#include "app/models/note_item.h"

NoteItem::NoteItem(const QString &note_id, const QString &title, bool is_folder)
    : QStandardItem(title), note_id(note_id), is_folder(is_folder)
{
    setEditable(false);
}

QVariant NoteItem::data(int role) const
{
    if (role == NOTE_ID_ROLE)
        return note_id;
    if (role == IS_FOLDER_ROLE)
        return is_folder;
    return QStandardItem::data(role);
}
