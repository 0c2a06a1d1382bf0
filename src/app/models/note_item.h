#pragma once

#include <QStandardItem>
#include <QString>

// Item data roles shared by the tree and by any list that shows notes in the sidebar's view (the
// search results put their note id in NOTE_ID_ROLE too), so the sidebar reads every row alike.
constexpr int NOTE_ID_ROLE = Qt::UserRole;       // the entry's note id (text)
constexpr int LOADING_ROLE = Qt::UserRole + 1;   // a folder whose entries are not read yet (bool)
constexpr int IS_FOLDER_ROLE = Qt::UserRole + 2; // the entry is a folder (bool)

// One folder, note or image of the vault's tree. Its display text is the title shown in the tree.
class NoteItem : public QStandardItem {
public:
    static constexpr int Type = QStandardItem::UserType + 1;

    NoteItem(const QString &note_id, const QString &title, bool is_folder = false);

    int type() const override { return Type; }
    QVariant data(int role = Qt::UserRole + 1) const override;

    QString note_id; // change it only through NoteTreeModel::set_item_id, which keeps the id map
    bool is_folder = false;
};

// The NoteItem behind a model item, or null for the "Loading..." placeholder and foreign rows.
inline NoteItem *as_note_item(QStandardItem *item)
{
    return item && item->type() == NoteItem::Type ? static_cast<NoteItem *>(item) : nullptr;
}
