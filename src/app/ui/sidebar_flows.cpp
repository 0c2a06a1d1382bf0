// The sidebar's creation, rename and delete flows.
#include "app/ui/sidebar.h"

#include "app/models/note_item.h"
#include "app/models/note_tree_model.h"
#include "app/storage/file_manager.h"
#include "app/storage/vault_error.h"
#include "app/storage/vault_fs.h"
#include "app/ui/dialogs/modern_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QTreeView>

namespace {

// Counts the flows whose dialog is open, so a reload from disk waits until they are done.
class FlowGuard {
public:
    explicit FlowGuard(int &count) : _count(count) { ++_count; }
    // Runs on every way out of the scope, early returns included, so a cancelled dialog cannot
    // leave reloads waiting.
    ~FlowGuard() { --_count; }

private:
    int &_count;
};

} // namespace

bool Sidebar::_accept_name(const QString &name)
{
    // A name, not a path: nothing that would land elsewhere than the chosen folder, and nothing
    // hidden, which the tree would drop again at its next reload.
    const QString trimmed = name.trimmed();
    // Emptiness and the leading dot are tested on the trimmed text, so "  " and " .x" are refused
    // too, even when the caller goes on with the untrimmed name.
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String("..")
        || name.contains(u'/') || name.contains(QDir::separator()) || name.contains(QChar(0))
        || trimmed.startsWith(u'.')) {
        ModernAlert::show(this, QStringLiteral("Nombre no válido"),
                          QStringLiteral("El nombre no puede estar vacío, empezar por un punto ni "
                                         "contener \"/\"."));
        return false;
    }
    return true;
}

bool Sidebar::_accept_length(const QString &file_name)
{
    // Callers pass the name with the ".md" it will have on disk, because the suffix counts: a
    // title of 253 bytes fits alone but makes 256 with it.
    if (!vault_fs::name_too_long(file_name))
        return true;
    ModernAlert::show(this, QStringLiteral("Nombre demasiado largo"),
                      QStringLiteral("El nombre ocupa más de 255 bytes, lo máximo que admite el sistema de "
                                     "archivos (una letra con tilde ocupa dos). Acórtalo."));
    return false;
}

// The shared path of the creation dialogs: ask, check the name, add the entry through the model,
// then expand and open. No parent_id means the top level; expand_id is the folder to unfold
// afterwards, empty for none.
void Sidebar::_create(const QString &title, const QString &label, bool trim, bool is_folder,
                      const std::optional<QString> &parent_id, const QString &expand_id)
{
    QString name;
    {
        // Covers the dialog and the alerts about a refused name; the count drops again before the
        // entry is created.
        const FlowGuard guard(_flows_running);
        const auto [text, ok] = ModernInput::get_text(this, title, label);
        if (!ok)
            return;
        name = trim ? text.trimmed() : text;
        if (!_accept_name(name))
            return;
        if (!_accept_length(is_folder || name.endsWith(QLatin1String(".md")) ? name : name + QStringLiteral(".md")))
            return;
    }
    // Parent "Viajes" and name "Roma" give "Viajes/Roma.md" for a note and "Viajes/Roma" for a
    // folder. This id serves the existence check; add_note gets the bare name and returns the id
    // used from there on.
    QString id = parent_id ? *parent_id + QDir::separator() + name : name;
    if (!is_folder && !id.endsWith(QLatin1String(".md")))
        id += QStringLiteral(".md");
    if (QFileInfo::exists(fm->get_abs_path(id))) {
        ModernAlert::show(this, QStringLiteral("Error"),
                          is_folder ? QStringLiteral("Ya existe una carpeta con ese nombre.")
                                    : QStringLiteral("Ya existe una nota con ese nombre."));
        return;
    }
    const std::optional<QString> created = model->add_note(name, parent_id, is_folder);
    if (!created)
        return;
    if (!expand_id.isEmpty()) {
        // A folder that the proxy filters out has no view index, and is then left as it is.
        const QModelIndex index = _view_index_of(expand_id);
        if (index.isValid())
            tree_view->expand(index);
    }
    // A new note is made to be written in: it becomes the current row, which opens it. Search
    // results have no row for it, so it is opened without one.
    if (!is_folder) {
        // In the tree, the change of current row announces the note. Over search results the entry
        // is built by hand and announced directly, with is_result set and no view index.
        if (_showing_tree())
            select_note(*created);
        else
            _emit_selected(Entry{*created, false, name, {}, true});
        // Comes after the selection, so that listeners find the note already opened.
        emit note_created(*created);
    }
}

void Sidebar::add_root_note()
{
    _create(QStringLiteral("Nueva Nota"), QStringLiteral("Título de la Nota:"), false, false,
            std::nullopt);
}

void Sidebar::add_root_folder()
{
    _create(QStringLiteral("Nueva Carpeta"), QStringLiteral("Nombre de la Carpeta:"), false, true,
            std::nullopt);
}

namespace {

// The folder that holds an entry, read from its id (so it serves for search results as well as for
// tree rows); no value for the top level.
std::optional<QString> folder_of_id(const QString &id)
{
    // Takes whichever separator comes last: "Viajes/2024/Roma.md" is cut at 11 and gives
    // "Viajes/2024", while "Roma.md" finds none (-1) and belongs to the top level.
    const qsizetype cut = std::max(id.lastIndexOf(u'/'), id.lastIndexOf(QDir::separator()));
    if (cut < 0)
        return std::nullopt;
    return id.left(cut);
}

} // namespace

void Sidebar::add_child_note()
{
    // Works from the current row, not from the whole selection. Search results have is_folder
    // false, so for them the note goes into the folder that holds the result.
    const std::optional<Entry> entry = _current_entry();
    if (!entry || entry->id.isEmpty()) {
        ModernAlert::show(this, QStringLiteral("Sin Selección"),
                          QStringLiteral("Por favor seleccione una nota padre primero."));
        return;
    }
    // A note cannot hold notes: the new one goes beside it, into the folder that holds it.
    if (!entry->is_folder)
        return _create(QStringLiteral("Nueva Nota"), QStringLiteral("Título de la Nota:"), false, false,
                       folder_of_id(entry->id));
    // The id is passed twice: as the parent, and as the folder to expand so that the new row can
    // be seen.
    _create(QStringLiteral("Nueva Nota"), QStringLiteral("Título de la Nota:"), false, false,
            entry->id, entry->id);
}

void Sidebar::add_child_folder()
{
    const std::optional<Entry> entry = _current_entry();
    if (!entry || entry->id.isEmpty()) {
        ModernAlert::show(this, QStringLiteral("Sin Selección"),
                          QStringLiteral("Por favor seleccione un elemento padre primero."));
        return;
    }
    if (!entry->is_folder)
        return _create(QStringLiteral("Nueva Subcarpeta"), QStringLiteral("Nombre de la Subcarpeta:"), false,
                       true, folder_of_id(entry->id));
    _create(QStringLiteral("Nueva Subcarpeta"), QStringLiteral("Nombre de la Subcarpeta:"), false,
            true, entry->id, entry->id);
}

void Sidebar::add_sibling_note()
{
    const std::optional<Entry> entry = _current_entry();
    // Without a usable current row there is no level to share, so the note goes to the top one.
    if (!entry || entry->id.isEmpty())
        return add_root_note();
    // The first flag is true here alone: this flow trims the typed title, while the other callers
    // of _create keep its outer spaces.
    _create(QStringLiteral("Nueva nota"), QStringLiteral("Título de la nota:"), true, false,
            folder_of_id(entry->id));
}

void Sidebar::add_sibling_folder()
{
    const std::optional<Entry> entry = _current_entry();
    if (!entry || entry->id.isEmpty())
        return add_root_folder();
    _create(QStringLiteral("Nueva Carpeta"), QStringLiteral("Nombre de la Carpeta:"), false, true,
            folder_of_id(entry->id));
}

void Sidebar::rename_note()
{
    // A copy that outlives the dialog: the id finds the item again later, and the persistent
    // view_index follows its row or turns invalid.
    const std::optional<Entry> entry = _current_entry();
    if (!entry || entry->id.isEmpty())
        return;
    QString name;
    {
        const FlowGuard guard(_flows_running);
        const auto [text, ok] = ModernInput::get_text(this, QStringLiteral("Cambiar nombre"),
                                                      QStringLiteral("Nuevo nombre:"), entry->text);
        if (!ok)
            return;
        name = text.trimmed();
        if (!_accept_name(name))
            return;
        // A note's ".md" is counted even when the user leaves it out: renaming "Roma.md" to
        // "París" measures "París.md", 9 bytes with the accented letter taking two.
        const bool keeps_md = !entry->is_folder && entry->id.endsWith(QLatin1String(".md"))
                              && !name.endsWith(QLatin1String(".md"));
        if (!_accept_length(keeps_md ? name + QStringLiteral(".md") : name))
            return;
    }
    _rename(*entry, name);
}

bool Sidebar::rename_item_to(const QString &id, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (id.isEmpty() || !_accept_name(trimmed))
        return false;
    // Built from the id alone: view_index stays invalid and is_result false, so _rename leaves
    // search rows untouched.
    Entry entry;
    entry.id = id;
    // An id without a loaded row counts as no folder and has no text; the ending of the id still
    // decides about ".md" below.
    if (NoteItem *item = model->note_items.value(id)) {
        entry.is_folder = NoteTreeModel::counts_as_folder(item);
        entry.text = item->text();
    }
    const bool keeps_md = !entry.is_folder && id.endsWith(QLatin1String(".md")) && !trimmed.endsWith(QLatin1String(".md"));
    if (!_accept_length(keeps_md ? trimmed + QStringLiteral(".md") : trimmed))
        return false;
    return _rename(entry, trimmed);
}

// Renames on disk first and touches the rows only once that has worked, so a VaultError leaves the
// tree as it was. The signal comes last, when the rows already carry the new id.
bool Sidebar::_rename(const Entry &entry, const QString &name)
{
    QString new_id;
    try {
        new_id = fm->rename_item(entry.id, name);
    } catch (const VaultError &e) {
        ModernAlert::show(this, QStringLiteral("Error"),
                          QStringLiteral("No se pudo renombrar: %1").arg(e.message()));
        return false;
    }
    // There is no item when the entry's folder was never read; the rename on disk and the signal
    // still happen.
    if (NoteItem *item = _tree_item(entry)) {
        item->setText(name);
        // Must precede the lookup by new_id below, which finds the item through the model's
        // note_items.
        model->set_item_id(item, new_id);
        if (NoteTreeModel::counts_as_folder(item)) {
            // The reload replaces the items, so `item` must not be used after this call.
            model->load_notes(); // every id below the folder has changed
        } else {
            // The row moves to where its new name sorts. Silenced: while the row is out, Qt makes
            // a neighbour current, and announcing that would open it in place of the renamed note.
            const QSignalBlocker blocker(this);
            // Has to be read before place_sorted, which takes the row out and so changes the
            // current index.
            const bool was_current = entry.view_index.isValid() && tree_view->currentIndex() == entry.view_index;
            if (model->place_sorted(item) && was_current && _showing_tree()) {
                const QModelIndex moved = _view_index_of(new_id);
                // While signals are blocked, _emit_selected does not update _last_selected_id, so
                // a later click on this row can still announce the new id.
                tree_view->selectionModel()->setCurrentIndex(moved, QItemSelectionModel::ClearAndSelect);
                tree_view->scrollTo(moved);
            }
        }
    }
    // The index is persistent, so it is invalid if the results were replaced or the row removed
    // meanwhile. The const_cast is needed because an index gives only const access to its model.
    if (entry.is_result && entry.view_index.isValid()) {
        auto *results = const_cast<QAbstractItemModel *>(entry.view_index.model());
        results->setData(entry.view_index, name, Qt::DisplayRole);
        results->setData(entry.view_index, new_id, NOTE_ID_ROLE);
    }
    // The blocker's scope has ended by now; inside it this signal would be lost.
    if (new_id != entry.id)
        emit item_renamed(entry.id, new_id);
    return true;
}

std::optional<QString> Sidebar::create_untitled_note(const std::optional<QString> &folder_id)
{
    const QString base = QStringLiteral("Sin título");
    const auto path_for = [&](const QString &name) {
        return fm->get_abs_path(folder_id ? *folder_id + QDir::separator() + name : name);
    };
    // A folder of the name is taken as well: the tree would show two rows that read the same.
    const auto taken = [&](const QString &name) {
        // Both forms are tested, so a folder "Sin título" blocks the name just as a note "Sin
        // título.md" does.
        return vault_fs::entry_exists(path_for(name + QStringLiteral(".md"))) || vault_fs::entry_exists(path_for(name));
    };
    QString name = base;
    // With "Sin título.md" and a folder "Sin título 1" present, the base and n = 1 are taken, and
    // the loop stops at "Sin título 2".
    for (int n = 1; taken(name); ++n)
        name = QStringLiteral("%1 %2").arg(base).arg(n);
    const std::optional<QString> created = model->add_note(name, folder_id, false);
    if (!created) {
        ModernAlert::show(this, QStringLiteral("Error"),
                          QStringLiteral("No se pudo crear la nota «%1».").arg(name));
        return std::nullopt;
    }
    // Only unfolds the folder. Unlike _create, this neither selects the note nor emits
    // note_created; the caller gets the id and decides.
    if (folder_id) {
        const QModelIndex index = _view_index_of(*folder_id);
        if (index.isValid())
            tree_view->expand(index);
    }
    return created;
}

void Sidebar::add_folder_in(const std::optional<QString> &folder_id)
{
    // At the top level value_or gives an empty expand_id, so nothing is unfolded.
    _create(QStringLiteral("Nueva Carpeta"), QStringLiteral("Nombre de la Carpeta:"), false, true, folder_id,
            folder_id.value_or(QString()));
}

namespace {

QString count_of(int n, const QString &one, const QString &many)
{
    // Only 1 takes the singular: "1 nota", but "0 notas" and "2 notas".
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

} // namespace

QString Sidebar::deletion_question(const QString &id, bool is_folder, const QString &title) const
{
    const QString abs = fm->get_abs_path(id);
    // The link test comes before the folder one, so a link to a folder is described as a link and
    // its target's contents are not counted.
    const QFileInfo info(abs);
    // The current row can differ from the note in the editor: the question names what goes.
    if (info.isSymLink())
        return QStringLiteral("¿Quitar este enlace? Lo que señala no se toca.\nEnlace «%1»").arg(title);
    if (is_folder) {
        const TrashContents contents = VaultTrash::contents_of(abs);
        // One arg call with three values fills the places in a single pass, so a title containing
        // "%2" is shown as it is; chained calls would replace it.
        return QStringLiteral("¿Mover a la papelera esta carpeta y todo lo que contiene?\nCarpeta «%1»: %2 y %3")
            .arg(title, count_of(contents.notes, QStringLiteral("nota"), QStringLiteral("notas")),
                 count_of(contents.folders, QStringLiteral("carpeta"), QStringLiteral("carpetas")));
    }
    if (id.endsWith(QLatin1String(".md")))
        return QStringLiteral("¿Mover a la papelera esta nota?\nNota «%1»").arg(title);
    return QStringLiteral("¿Mover a la papelera este archivo?\nArchivo «%1»").arg(title);
}

void Sidebar::delete_note()
{
    const std::optional<Entry> entry = _current_entry();
    if (!entry || entry->id.isEmpty())
        return;
    {
        // Also held while the question is built, which for a folder means counting its contents.
        const FlowGuard guard(_flows_running);
        if (!ModernConfirm::show(this, QStringLiteral("Confirmar Eliminación"),
                                 deletion_question(entry->id, entry->is_folder, entry->text), QStringLiteral("Sí"),
                                 QStringLiteral("Cancelar")))
            return;
    }
    // Declared outside the try block because the signal after it needs the value.
    TrashedItem trashed;
    try {
        // Silenced: removing the current row makes Qt pick a neighbour as current, and announcing
        // it would make the window save the deleted note's tab, writing the file back.
        const QSignalBlocker blocker(this);
        trashed = model->delete_note(entry->id);
        // Search results are a model of their own, so deleting from the tree's model does not
        // remove their row.
        if (entry->is_result && entry->view_index.isValid()) {
            auto *results = const_cast<QAbstractItemModel *>(entry->view_index.model());
            results->removeRow(entry->view_index.row(), entry->view_index.parent());
        }
    } catch (const VaultError &e) {
        ModernAlert::show(this, QStringLiteral("Error"),
                          QStringLiteral("No se pudo eliminar: %1").arg(e.message()));
        return;
    }
    // Sent after the blocker is gone, or nobody would hear them. A failed deletion has returned
    // above and announces nothing.
    emit action_requested(QStringLiteral("note_deleted"), entry->id);
    emit item_trashed(trashed, entry->text);
}
