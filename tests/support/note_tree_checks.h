#pragma once

// Checks shared by the tree model and sidebar tests: the model's id-map invariant checked from
// both sides, and the rows an item shows.

#include "test_support.h"

#include "app/models/note_item.h"
#include "app/models/note_tree_model.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace note_tree_checks {

inline void collect(QStandardItem *item, QList<NoteItem *> &out, QStringList &orphans)
{
    for (int r = 0; r < item->rowCount(); ++r) {
        QStandardItem *child = item->child(r);
        if (!child->index().isValid()) // a row the model does not know as its own
            orphans << child->text();
        if (NoteItem *note = as_note_item(child))
            out.append(note);
        collect(child, out, orphans);
    }
}

// Every NoteItem in the model is in the map under its id, and the map holds nothing else.
inline QString invariant_error(NoteTreeModel &model)
{
    QList<NoteItem *> items;
    QStringList orphans;
    collect(model.invisibleRootItem(), items, orphans);
    if (!orphans.isEmpty())
        return "rows without an index: " + orphans.join(", ");
    for (NoteItem *item : items)
        if (model.note_items.value(item->note_id) != item)
            return "not in the map: " + item->note_id;
    const QSet<NoteItem *> live(items.begin(), items.end());
    for (auto it = model.note_items.cbegin(); it != model.note_items.cend(); ++it)
        if (!live.contains(it.value()) || it.value()->note_id != it.key())
            return "stale map entry: " + it.key();
    return {};
}

// The display texts of an item's rows ("Cargando..." for the placeholder).
inline QStringList row_texts(QStandardItem *item)
{
    QStringList texts;
    for (int r = 0; r < item->rowCount(); ++r)
        texts << item->child(r)->text();
    return texts;
}

inline QStringList sorted_ids(const NoteTreeModel &model)
{
    QStringList ids = model.note_items.keys();
    ids.sort();
    return ids;
}

} // namespace note_tree_checks
