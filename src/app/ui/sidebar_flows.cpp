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
#include <QSortFilterProxyModel>
#include <QTreeView>

namespace {

// Counts the flows whose dialog is open, so a reload from disk waits until they are done.
class FlowGuard {
public:
    explicit FlowGuard(int &count) : _count(count) { ++_count; }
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
    if (!vault_fs::name_too_long(file_name))
        return true;
    ModernAlert::show(this, QStringLiteral("Nombre demasiado largo"),
                      QStringLiteral("El nombre ocupa más de 255 bytes, lo máximo que admite el sistema de "
                                     "archivos (una letra con tilde ocupa dos). Acórtalo."));
    return false;
}

void Sidebar::_create(const QString &title, const QString &label, bool trim, bool is_folder,
                      const std::optional<QString> &parent_id, const QString &expand_id)
{
    QString name;
    {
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
        const QModelIndex index = _view_index_of(expand_id);
        if (index.isValid())
            tree_view->expand(index);
    }
    // A new note is made to be written in: it becomes the current row, which opens it.
    if (!is_folder) {
        select_note(*created);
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

void Sidebar::add_child_note()
{
    const std::optional<Entry> entry = _current_entry();
    if (!entry) {
        ModernAlert::show(this, QStringLiteral("Sin Selección"),
                          QStringLiteral("Por favor seleccione una nota padre primero."));
        return;
    }
    if (entry->is_result || entry->id.isEmpty())
        return; // a search result is no tree item
    _create(QStringLiteral("Nueva Nota"), QStringLiteral("Título de la Nota:"), false, false,
            entry->id, entry->id);
}

void Sidebar::add_child_folder()
{
    const std::optional<Entry> entry = _current_entry();
    if (!entry) {
        ModernAlert::show(this, QStringLiteral("Sin Selección"),
                          QStringLiteral("Por favor seleccione un elemento padre primero."));
        return;
    }
    if (entry->is_result || entry->id.isEmpty())
        return;
    _create(QStringLiteral("Nueva Subcarpeta"), QStringLiteral("Nombre de la Subcarpeta:"), false,
            true, entry->id, entry->id);
}

namespace {

// The folder that holds a tree item, or no value for the top level.
std::optional<QString> parent_folder_id(NoteItem *item)
{
    if (const NoteItem *parent = item ? as_note_item(item->parent()) : nullptr)
        return parent->note_id;
    return std::nullopt;
}

} // namespace

void Sidebar::add_sibling_note()
{
    const std::optional<Entry> entry = _current_entry();
    if (!entry)
        return add_root_note();
    NoteItem *item = _tree_item(*entry);
    if (entry->is_result || !item)
        return;
    _create(QStringLiteral("Nueva nota"), QStringLiteral("Título de la nota:"), true, false,
            parent_folder_id(item));
}

void Sidebar::add_sibling_folder()
{
    const std::optional<Entry> entry = _current_entry();
    if (!entry)
        return add_root_folder();
    NoteItem *item = _tree_item(*entry);
    if (entry->is_result || !item)
        return;
    _create(QStringLiteral("Nueva Carpeta"), QStringLiteral("Nombre de la Carpeta:"), false, true,
            parent_folder_id(item));
}

void Sidebar::rename_note()
{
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
        const bool keeps_md = !entry->is_folder && entry->id.endsWith(QLatin1String(".md"))
                              && !name.endsWith(QLatin1String(".md"));
        if (!_accept_length(keeps_md ? name + QStringLiteral(".md") : name))
            return;
    }
    QString new_id;
    try {
        new_id = fm->rename_item(entry->id, name);
    } catch (const VaultError &e) {
        ModernAlert::show(this, QStringLiteral("Error"),
                          QStringLiteral("No se pudo renombrar: %1").arg(e.message()));
        return;
    }
    if (NoteItem *item = _tree_item(*entry)) {
        item->setText(name);
        model->set_item_id(item, new_id);
        if (NoteTreeModel::counts_as_folder(item))
            model->load_notes(); // every id below the folder has changed
    }
    if (entry->is_result && entry->view_index.isValid()) {
        auto *results = const_cast<QAbstractItemModel *>(entry->view_index.model());
        results->setData(entry->view_index, name, Qt::DisplayRole);
        results->setData(entry->view_index, new_id, NOTE_ID_ROLE);
    }
    if (new_id != entry->id)
        emit item_renamed(entry->id, new_id);
}

void Sidebar::delete_note()
{
    const std::optional<Entry> entry = _current_entry();
    if (!entry || entry->id.isEmpty())
        return;
    // The current row can differ from the note in the editor: the question names what goes.
    const QString what = entry->is_folder
                             ? QStringLiteral("Carpeta: %1 y todo su contenido").arg(entry->text)
                             : entry->text;
    {
        const FlowGuard guard(_flows_running);
        if (!ModernConfirm::show(this, QStringLiteral("Confirmar Eliminación"),
                                 QStringLiteral("¿Eliminar esta nota y todos sus hijos?\n%1").arg(what),
                                 QStringLiteral("Sí"), QStringLiteral("Cancelar")))
            return;
    }
    try {
        // Silenced: removing the current row makes Qt pick a neighbour as current, and announcing
        // it would make the window save the deleted note's tab, writing the file back.
        const QSignalBlocker blocker(this);
        model->delete_note(entry->id);
        if (entry->is_result && entry->view_index.isValid()) {
            auto *results = const_cast<QAbstractItemModel *>(entry->view_index.model());
            results->removeRow(entry->view_index.row(), entry->view_index.parent());
        }
    } catch (const VaultError &e) {
        ModernAlert::show(this, QStringLiteral("Error"),
                          QStringLiteral("No se pudo eliminar: %1").arg(e.message()));
        return;
    }
    emit action_requested(QStringLiteral("note_deleted"), entry->id);
}
