#include "app/models/note_tree_model.h"

#include "app/models/note_item.h"
#include "app/storage/file_manager.h"
#include "app/utils/diagnostics.h"
#include "app/utils/natural_order.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMimeData>
#include <QStyle>

namespace {

// The style's icons, built once per style object: comparing cache keys lets refresh_icons skip the
// items that already show them, so a pass over a big tree does not repaint every row.
struct TreeIcons {
    QStyle *style = nullptr;
    QIcon folder;
    QIcon file;
};

const TreeIcons &tree_icons()
{
    static TreeIcons icons;
    QStyle *style = QApplication::style();
    if (icons.style != style) {
        icons.style = style;
        icons.folder = style ? style->standardIcon(QStyle::SP_DirIcon) : QIcon();
        icons.file = style ? style->standardIcon(QStyle::SP_FileIcon) : QIcon();
    }
    return icons;
}

QStandardItem *make_placeholder()
{
    return new QStandardItem(QStringLiteral("Cargando..."));
}

} // namespace

NoteTreeModel::NoteTreeModel(FileManager *fm, QObject *parent) : QStandardItemModel(parent), fm(fm)
{
    setHorizontalHeaderLabels({QStringLiteral("Notas")});
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &NoteTreeModel::_on_rows_about_to_be_removed);
    // clear() resets instead of removing rows; the map must not outlive the items either way.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { note_items.clear(); });
}

NoteItem *NoteTreeModel::_make_item(const QString &id, const QString &title, bool is_folder)
{
    auto *item = new NoteItem(id, title, is_folder);
    // The icon is set before the row is inserted, which costs no change notification.
    item->setIcon(is_folder ? tree_icons().folder : tree_icons().file);
    if (is_folder)
        item->setData(true, LOADING_ROLE);
    note_items.insert(id, item);
    return item;
}

void NoteTreeModel::_append_children(QStandardItem *parent, const std::optional<QString> &folder_id)
{
    const QList<NodeRecord> records = fm->get_children(folder_id);
    QList<QStandardItem *> rows;
    rows.reserve(records.size());
    for (const NodeRecord &record : records)
        rows.append(_make_item(record.id, record.title, record.is_folder));
    // One insertion for the whole folder: views and proxies handle one notification, not thousands.
    if (!rows.isEmpty())
        parent->appendRows(rows);
    // Placeholders only once their folders are in the model: appendRows hands the model to the
    // rows it inserts but not to their children, whose indexes would then be invalid.
    for (QStandardItem *row : std::as_const(rows))
        if (static_cast<NoteItem *>(row)->is_folder)
            row->appendRow(make_placeholder());
}

void NoteTreeModel::load_notes()
{
    clear();
    setHorizontalHeaderLabels({QStringLiteral("Notas")});
    note_items.clear();
    _append_children(invisibleRootItem(), std::nullopt);
    refresh_icons();
}

void NoteTreeModel::fetch_children(const QModelIndex &index)
{
    QStandardItem *item = itemFromIndex(index);
    NoteItem *folder = as_note_item(item);
    if (!folder || folder->data(LOADING_ROLE).toBool() != true)
        return;
    if (folder->rowCount() > 0)
        folder->removeRow(0);
    _append_children(folder, folder->note_id);
    folder->setData(false, LOADING_ROLE);
    refresh_icons();
}

void NoteTreeModel::refresh_icons()
{
    const TreeIcons &icons = tree_icons();
    for (NoteItem *item : std::as_const(note_items)) {
        const QIcon &icon = item->is_folder ? icons.folder : icons.file;
        if (item->icon().cacheKey() != icon.cacheKey())
            item->setIcon(icon);
    }
}

std::optional<QString> NoteTreeModel::add_note(const QString &title,
                                               const std::optional<QString> &parent_id,
                                               bool is_folder)
{
    QString id = parent_id ? *parent_id + QDir::separator() + title : title;
    if (!is_folder && !id.endsWith(QLatin1String(".md")))
        id += QStringLiteral(".md");

    // The file store counts an existing folder as created; a second row with the same id would
    // break the id map, so an existing entry fails here as an existing note file does there.
    const QString abs_path = fm->get_abs_path(id);
    if (is_folder && QFileInfo::exists(abs_path)) {
        diag(QStringLiteral("Error creating %1: File exists").arg(abs_path));
        return std::nullopt;
    }
    if (!fm->create_note(id, is_folder))
        return std::nullopt;

    // The new row takes its sorted place at once, where the next reload would put it.
    if (!parent_id) {
        _insert_sorted(invisibleRootItem(), _make_item(id, title, is_folder));
    } else if (NoteItem *parent = note_items.value(*parent_id)) {
        if (parent->data(LOADING_ROLE).toBool()) {
            // Reading the folder now brings the new entry in with its siblings.
            fetch_children(parent->index());
        } else {
            _insert_sorted(parent, _make_item(id, title, is_folder));
        }
    }
    refresh_icons();
    return id;
}

TrashedItem NoteTreeModel::delete_note(const QString &note_id)
{
    const TrashedItem trashed = fm->trash_item(note_id); // throws; the tree stays as it is then
    if (NoteItem *item = note_items.value(note_id)) {
        QStandardItem *parent = item->parent() ? item->parent() : invisibleRootItem();
        parent->removeRow(item->row()); // the map follows through rowsAboutToBeRemoved
    }
    return trashed;
}

void NoteTreeModel::set_item_id(NoteItem *item, const QString &new_id)
{
    if (note_items.value(item->note_id) == item)
        note_items.remove(item->note_id);
    item->note_id = new_id;
    note_items.insert(new_id, item);
}

bool NoteTreeModel::sorts_before(bool folder_a, const QString &title_a, bool folder_b, const QString &title_b)
{
    if (folder_a != folder_b)
        return folder_a;
    return natural_order::less(title_a, title_b);
}

int NoteTreeModel::_sorted_row(QStandardItem *parent, bool is_folder, const QString &title, int skip) const
{
    // The rows are in tree order (the store lists them so, and every insertion keeps it): the
    // first row that does not sort before the entry is its place. Rows that are no entries (the
    // placeholder) never sort before anything.
    int lo = 0, hi = parent->rowCount() - (skip >= 0 ? 1 : 0);
    auto row_at = [&](int r) { return parent->child(skip >= 0 && r >= skip ? r + 1 : r); };
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const NoteItem *other = as_note_item(row_at(mid));
        if (other && sorts_before(counts_as_folder(other), other->text(), is_folder, title))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void NoteTreeModel::_insert_sorted(QStandardItem *parent, NoteItem *item)
{
    const bool folder = item->is_folder;
    parent->insertRow(_sorted_row(parent, folder, item->text()), item);
    if (folder)
        item->appendRow(make_placeholder()); // a new folder is read when it is first expanded
}

void NoteTreeModel::_remember_subtree(QStandardItem *item)
{
    if (NoteItem *note = as_note_item(item))
        note_items.insert(note->note_id, note);
    for (int r = 0; r < item->rowCount(); ++r)
        _remember_subtree(item->child(r));
}

bool NoteTreeModel::place_sorted(NoteItem *item)
{
    if (!item || item->model() != this)
        return false;
    QStandardItem *parent = item->parent() ? item->parent() : invisibleRootItem();
    const int row = item->row();
    const int target = _sorted_row(parent, counts_as_folder(item), item->text(), row);
    if (target == row)
        return false;
    // Taking the row out drops its ids from the map (rowsAboutToBeRemoved); they come back with it.
    const QList<QStandardItem *> taken = parent->takeRow(row);
    parent->insertRow(target, taken);
    _remember_subtree(item);
    return true;
}

bool NoteTreeModel::counts_as_folder(const NoteItem *item)
{
    return item && (item->is_folder || item->hasChildren());
}

void NoteTreeModel::_forget_subtree(QStandardItem *item)
{
    if (!item)
        return;
    if (NoteItem *note = as_note_item(item)) {
        if (note_items.value(note->note_id) == note)
            note_items.remove(note->note_id);
    }
    for (int r = 0; r < item->rowCount(); ++r)
        _forget_subtree(item->child(r));
}

void NoteTreeModel::_on_rows_about_to_be_removed(const QModelIndex &parent, int first, int last)
{
    QStandardItem *parent_item = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
    if (!parent_item)
        return;
    for (int r = first; r <= last; ++r)
        _forget_subtree(parent_item->child(r));
}

Qt::ItemFlags NoteTreeModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = Qt::ItemIsDragEnabled | Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!index.isValid())
        return base | Qt::ItemIsDropEnabled; // the space below the rows: the top level
    QStandardItem *item = itemFromIndex(index);
    const NoteItem *note = as_note_item(item);
    if ((note && note->is_folder) || (item && item->hasChildren()))
        return base | Qt::ItemIsDropEnabled;
    return base;
}

Qt::DropActions NoteTreeModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QStringList NoteTreeModel::mimeTypes() const
{
    return {MIME_TYPE};
}

QByteArray NoteTreeModel::encode_ids(const QStringList &ids)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    for (const QString &id : ids)
        stream << id;
    return payload;
}

std::optional<QStringList> NoteTreeModel::decode_ids(const QByteArray &payload)
{
    QDataStream stream(payload);
    QStringList ids;
    while (!stream.atEnd()) {
        QString id;
        stream >> id;
        if (stream.status() != QDataStream::Ok)
            return std::nullopt;
        ids.append(id);
    }
    return ids;
}

QMimeData *NoteTreeModel::mimeData(const QModelIndexList &indexes) const
{
    QStringList ids;
    for (const QModelIndex &index : indexes) {
        if (!index.isValid())
            continue;
        const QString id = index.data(NOTE_ID_ROLE).toString();
        if (!id.isEmpty())
            ids.append(id);
    }
    if (ids.isEmpty())
        return nullptr; // nothing of ours to drag (the placeholder)
    auto *data = new QMimeData;
    data->setData(MIME_TYPE, encode_ids(ids));
    return data;
}

bool NoteTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                 const QModelIndex &parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !data->hasFormat(MIME_TYPE))
        return false;
    try {
        NoteItem *target = nullptr;
        if (parent.isValid()) {
            target = as_note_item(itemFromIndex(parent));
            if (!target)
                return false; // a row that is no entry (the placeholder) is no place to move to
        }
        const std::optional<QString> new_parent_id =
            target ? std::optional<QString>(target->note_id) : std::nullopt;

        // The whole payload is checked before anything moves: a truncated one moves nothing.
        const std::optional<QStringList> ids = decode_ids(data->data(MIME_TYPE));
        if (!ids)
            throw std::runtime_error("truncated or malformed payload");

        for (const QString &id : *ids) {
            if (new_parent_id && id == *new_parent_id)
                continue;
            if (!note_items.contains(id))
                continue;
            bool into_itself = false;
            for (QStandardItem *a = target; a && !into_itself; a = a->parent()) {
                const NoteItem *ancestor = as_note_item(a);
                into_itself = ancestor && ancestor->note_id == id;
            }
            if (into_itself)
                continue;
            // An entry of the same name in the target is never replaced; the user hears of it.
            const QString name = QFileInfo(QDir::cleanPath(fm->get_abs_path(id))).fileName();
            const QString target_folder = new_parent_id ? fm->get_abs_path(*new_parent_id) : fm->root_path;
            const QString destination = QDir::cleanPath(QDir(target_folder).filePath(name));
            if (destination != QDir::cleanPath(fm->get_abs_path(id)) && QFileInfo(destination).exists()) {
                emit move_failed(QStringLiteral("Ya existe «%1» en esa carpeta.").arg(name));
                continue;
            }
            const std::optional<QString> new_id = fm->move_item(id, new_parent_id);
            if (!new_id) {
                emit move_failed(QStringLiteral("No se pudo mover «%1».").arg(name));
                continue;
            }
            load_notes();
            if (*new_id != id)
                emit item_moved(id, *new_id);
            return true;
        }
        return false;
    } catch (const std::exception &e) {
        diag(QStringLiteral("Error in dropMimeData: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}
