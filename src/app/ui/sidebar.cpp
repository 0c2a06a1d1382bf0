#include "app/ui/sidebar.h"

#include "app/models/note_item.h"
#include "app/models/note_tree_model.h"
#include "app/storage/file_manager.h"
#include "app/storage/vault_watcher.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/note_tree_view.h"
#include "app/ui/plain_tool_tip.h"
#include "app/ui/reveal_in_file_manager.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

Sidebar::Sidebar(FileManager *fm, QWidget *parent) : QWidget(parent), fm(fm)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tree_view = new NoteTreeView(this);
    layout->addWidget(tree_view);

    model = new NoteTreeModel(fm, this);
    model->load_notes();
    connect(fm->watcher, &VaultWatcher::directory_changed, this, &Sidebar::_on_directory_changed);
    connect(model, &NoteTreeModel::item_moved, this, &Sidebar::item_renamed);
    // Told once the drop is over: a dialog inside the drag's own event loop would hold it open.
    connect(model, &NoteTreeModel::move_failed, this, [this](const QString &message) {
        ModernAlert::show(this, QStringLiteral("No se pudo mover"), message);
    }, Qt::QueuedConnection);

    proxy_model = new QSortFilterProxyModel(this);
    proxy_model->setSourceModel(model);
    proxy_model->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy_model->setRecursiveFilteringEnabled(true);

    tree_view->setModel(proxy_model);
    tree_view->setHeaderHidden(true);
    tree_view->setUniformRowHeights(true);
    // A click already toggles a folder; a double click must not toggle it back.
    tree_view->setExpandsOnDoubleClick(false);
    tree_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_view->setDragEnabled(true);
    tree_view->setAcceptDrops(true);
    tree_view->setDragDropMode(QAbstractItemView::InternalMove);
    tree_view->setDefaultDropAction(Qt::MoveAction);
    tree_view->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_view->viewport()->installEventFilter(this);

    connect(tree_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &Sidebar::on_selection_changed);
    connect(tree_view, &QTreeView::clicked, this, &Sidebar::_on_clicked);
    connect(tree_view, &QTreeView::expanded, this, &Sidebar::_on_expanded);
    connect(tree_view, &QWidget::customContextMenuRequested, this, &Sidebar::_show_context_menu);
    // F2 renames, as in a file manager; only while the tree has the keyboard.
    auto *rename_key = new QShortcut(QKeySequence(Qt::Key_F2), tree_view);
    rename_key->setContext(Qt::WidgetShortcut);
    connect(rename_key, &QShortcut::activated, this, &Sidebar::rename_note);

    _refresh_timer = new QTimer(this);
    _refresh_timer->setObjectName(QStringLiteral("refresh_timer"));
    _refresh_timer->setSingleShot(true);
    _refresh_timer->setInterval(refresh_delay_ms);
    connect(_refresh_timer, &QTimer::timeout, this, &Sidebar::_refresh_from_disk);
}

bool Sidebar::_showing_tree() const
{
    return tree_view->model() == proxy_model;
}

std::optional<Sidebar::Entry> Sidebar::_entry_at(const QModelIndex &view_index) const
{
    if (!view_index.isValid())
        return std::nullopt;
    Entry entry;
    entry.view_index = view_index;
    if (view_index.model() == proxy_model) {
        QStandardItem *item = model->itemFromIndex(proxy_model->mapToSource(view_index));
        if (!item)
            return std::nullopt;
        entry.text = item->text();
        if (NoteItem *note = as_note_item(item)) {
            entry.id = note->note_id;
            entry.is_folder = NoteTreeModel::counts_as_folder(note);
        }
        return entry;
    }
    entry.is_result = true;
    entry.id = view_index.data(NOTE_ID_ROLE).toString();
    entry.text = view_index.data(Qt::DisplayRole).toString();
    return entry;
}

std::optional<Sidebar::Entry> Sidebar::_current_entry() const
{
    return _entry_at(tree_view->currentIndex());
}

NoteItem *Sidebar::_tree_item(const Entry &entry) const
{
    // Looked up again each time: a reload between two steps of a flow replaces every item.
    return entry.id.isEmpty() ? nullptr : model->note_items.value(entry.id);
}

QModelIndex Sidebar::_view_index_of(const QString &note_id) const
{
    NoteItem *item = model->note_items.value(note_id);
    return item ? proxy_model->mapFromSource(item->index()) : QModelIndex();
}

// --- selection, clicks, menus ----------------------------------------------------------------

void Sidebar::_emit_selected(const Entry &entry)
{
    if (entry.id.isEmpty())
        return; // the placeholder
    if (!signalsBlocked())
        _last_selected_id = entry.id;
    emit note_selected(entry.id, entry.is_result ? false : entry.is_folder, entry.text);
}

void Sidebar::on_selection_changed(const QModelIndex &current, const QModelIndex &)
{
    QModelIndex index = tree_view->currentIndex();
    if (!index.isValid())
        index = current;
    if (const std::optional<Entry> entry = _entry_at(index))
        _emit_selected(*entry);
}

void Sidebar::_on_clicked(const QModelIndex &index)
{
    // A row made current by a right click (or while the sidebar was silenced) was never announced;
    // clicking it must still open it.
    if (const std::optional<Entry> entry = _entry_at(index))
        if (!entry->id.isEmpty() && entry->id != _last_selected_id)
            _emit_selected(*entry);
    if (!_showing_tree())
        return;
    if (tree_view->isExpanded(index))
        tree_view->collapse(index);
    else
        tree_view->expand(index);
}

void Sidebar::_on_expanded(const QModelIndex &index)
{
    if (_showing_tree() && index.model() == proxy_model)
        model->fetch_children(proxy_model->mapToSource(index));
}

QMenu *Sidebar::build_context_menu(const QPoint &viewport_pos)
{
    auto *menu = new QMenu(this);
    const std::optional<Entry> entry = _entry_at(tree_view->indexAt(viewport_pos));
    if (!entry) {
        connect(menu->addAction(QStringLiteral("Crear nota raíz")), &QAction::triggered, this,
                &Sidebar::add_root_note);
        connect(menu->addAction(QStringLiteral("Crear carpeta raíz")), &QAction::triggered, this,
                &Sidebar::add_root_folder);
        return menu;
    }
    if (entry->id.isEmpty())
        return menu; // no entry (the row closing cut search results): nothing to act on
    connect(menu->addAction(QStringLiteral("Cambiar nombre")), &QAction::triggered, this,
            &Sidebar::rename_note);
    const QString id = entry->id;
    connect(menu->addAction(QStringLiteral("Mostrar en Explorador")), &QAction::triggered, this,
            [this, id] {
                if (!id.isEmpty())
                    reveal_in_file_manager(this, fm->get_abs_path(id));
            });
    menu->addSeparator();
    if (entry->is_folder && !entry->is_result) {
        connect(menu->addAction(QStringLiteral("Crear nota en esta carpeta")), &QAction::triggered,
                this, &Sidebar::add_child_note);
        connect(menu->addAction(QStringLiteral("Crear subcarpeta")), &QAction::triggered, this,
                &Sidebar::add_child_folder);
        connect(menu->addAction(QStringLiteral("Eliminar")), &QAction::triggered, this,
                &Sidebar::delete_note);
        return menu;
    }
    connect(menu->addAction(QStringLiteral("Crear nota (mismo nivel)")), &QAction::triggered, this,
            &Sidebar::add_sibling_note);
    connect(menu->addAction(QStringLiteral("Crear carpeta (mismo nivel)")), &QAction::triggered,
            this, &Sidebar::add_sibling_folder);
    connect(menu->addAction(QStringLiteral("Eliminar")), &QAction::triggered, this,
            &Sidebar::delete_note);
    menu->addSeparator();
    const Entry target = *entry;
    connect(menu->addAction(QStringLiteral("Abrir en nueva pestaña")), &QAction::triggered, this,
            [this, target] {
                if (target.id.isEmpty())
                    return;
                diag(QStringLiteral("DEBUG Sidebar: Emitting signal - note_id=%1, title=%2")
                         .arg(target.id, target.text));
                emit open_in_new_tab(target.id, target.is_folder, target.text);
            });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Exportar a PDF")), &QAction::triggered, this,
            [this, id] {
                if (!id.isEmpty())
                    emit action_requested(QStringLiteral("export_pdf"), id);
            });
    return menu;
}

void Sidebar::_show_context_menu(const QPoint &pos)
{
    QMenu *menu = build_context_menu(pos);
    if (!menu->isEmpty())
        menu->exec(tree_view->viewport()->mapToGlobal(pos));
    menu->deleteLater();
}

bool Sidebar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != tree_view->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ToolTip)
        return _show_plain_tooltip(event);
    if (event->type() != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);

    auto *mouse = static_cast<QMouseEvent *>(event);
    const QModelIndex index = tree_view->indexAt(mouse->position().toPoint());
    const std::optional<Entry> entry = _entry_at(index);
    if (mouse->button() == Qt::MiddleButton && entry && !entry->is_folder && !entry->id.isEmpty()) {
        diag(QStringLiteral("DEBUG Sidebar: Middle-click detected on %1").arg(entry->text));
        emit open_in_new_tab(entry->id, false, entry->text);
        return true;
    }
    if (mouse->button() == Qt::RightButton && index.isValid()) {
        // The row the menu acts on becomes current silently: a right click opens no note. A row
        // that is part of the selection keeps the selection, so the menu can act on all of it.
        QItemSelectionModel *selection = tree_view->selectionModel();
        {
            const QSignalBlocker blocker(selection);
            selection->setCurrentIndex(index, selection->isSelected(index)
                                                  ? QItemSelectionModel::NoUpdate
                                                  : QItemSelectionModel::ClearAndSelect);
        }
        tree_view->viewport()->update();
        return true; // the view's own press handling would announce the row
    }
    return QWidget::eventFilter(watched, event);
}

bool Sidebar::_show_plain_tooltip(QEvent *event)
{
    // Tooltips carry file texts (search snippets); Qt would take text that looks like markup as
    // rich text and load what an <img> names. They are shown as plain text instead.
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = tree_view->indexAt(help->pos());
    const QString tip = index.data(Qt::ToolTipRole).toString();
    show_plain_tool_tip(help, tip, tree_view->viewport(), tree_view->visualRect(index));
    if (tip.isEmpty())
        event->ignore();
    return true;
}

void Sidebar::select_note(const QString &note_id)
{
    if (note_id.isEmpty() || !_showing_tree())
        return;
    // A note below folders that were never expanded has no row yet: read its folders first, top
    // down, so the note opened at start-up (or from search) is shown where it lives.
    const QStringList parts = note_id.split(QDir::separator());
    QString folder_id;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        folder_id = i == 0 ? parts[i] : folder_id + QDir::separator() + parts[i];
        if (NoteItem *folder = model->note_items.value(folder_id))
            model->fetch_children(folder->index());
    }
    if (!model->note_items.contains(note_id))
        return;
    const QModelIndex index = _view_index_of(note_id);
    // Only this row selected, whatever keys are held: a note opened by Ctrl+click on a link would
    // otherwise be added to the selection (Ctrl toggles rows in the view).
    tree_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_view->scrollTo(index); // also expands collapsed ancestors
}

QList<QPair<QString, QString>> Sidebar::get_selected_notes() const
{
    QList<QPair<QString, QString>> notes;
    QSet<QString> taken;
    for (const QModelIndex &index : tree_view->selectionModel()->selectedIndexes()) {
        const std::optional<Entry> entry = _entry_at(index);
        if (!entry || entry->id.isEmpty() || taken.contains(entry->id))
            continue;
        taken.insert(entry->id);
        notes.append({entry->id, entry->text});
    }
    return notes;
}
