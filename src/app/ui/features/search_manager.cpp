#include "app/ui/features/search_manager.h"

#include "app/models/note_item.h"
#include "app/storage/file_manager.h"
#include "app/themes/theme_manager.h"
#include "app/ui/features/search_result_delegate.h"

#include <QDir>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

SearchManager::SearchManager(FileManager *fm_, QTreeView *tree_view_, QSortFilterProxyModel *proxy_model_,
                             SelectionCallback selection_callback_, QObject *parent)
    : QObject(parent), fm(fm_), tree_view(tree_view_), proxy_model(proxy_model_),
      selection_callback(std::move(selection_callback_))
{
    _pool.setMaxThreadCount(1);
    _delegate = new SearchResultDelegate(this);

    search_timer = new QTimer(this);
    search_timer->setSingleShot(true);
    search_timer->setInterval(300);
    connect(search_timer, &QTimer::timeout, this, &SearchManager::_on_timeout);

    search_bar = new QLineEdit;
    search_bar->setPlaceholderText(QStringLiteral("Buscar notas..."));
    search_bar->setClearButtonEnabled(true);
    // The box lives in the title bar; if it was never placed there it still goes with the manager.
    connect(this, &QObject::destroyed, search_bar, [box = QPointer<QLineEdit>(search_bar)] {
        if (box && !box->parent())
            delete box;
    });
    connect(search_bar, &QLineEdit::textChanged, search_timer, qOverload<>(&QTimer::start));
    search_bar->installEventFilter(this);
}

bool SearchManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != search_bar || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && search_timer->isActive()) {
        search_timer->stop();
        _on_timeout();
        return true;
    }
    if ((enter || key == Qt::Key_Down) && showing_results() && _results->rowCount() > 0) {
        // Made current the way a click does it, so the note opens.
        tree_view->setFocus(Qt::ShortcutFocusReason);
        tree_view->setCurrentIndex(_results->index(0, 0));
        return true;
    }
    if (key == Qt::Key_Escape && !search_bar->text().isEmpty()) {
        search_bar->clear();
        search_timer->stop();
        restore_tree();
        return true;
    }
    return false;
}

SearchManager::~SearchManager()
{
    _cancel_running();
    _pool.waitForDone();
}

void SearchManager::update_theme(const QString &theme_name, const QString &global_bg, const QString &text_color)
{
    search_bar->setStyleSheet(ThemeManager::get_search_bar_style(theme_name, global_bg, text_color));
    // The hit is marked as the editor marks highlighted text.
    const SyntaxColors colors = ThemeManager::get_syntax_colors(theme_name);
    _delegate->set_match_colors(QColor(colors.color(QStringLiteral("highlight_bg"))),
                                QColor(colors.color(QStringLiteral("highlight_text"))));
    tree_view->viewport()->update();
}

void SearchManager::_on_timeout()
{
    const QString text = search_bar->text();
    if (text.trimmed().isEmpty())
        restore_tree();
    else
        perform_search(text);
}

void SearchManager::_cancel_running()
{
    if (_cancel)
        _cancel->store(true);
    _cancel.reset();
}

void SearchManager::perform_search(const QString &text)
{
    const QString query = text.trimmed().toLower();
    _cancel_running();
    const quint64 serial = ++_serial;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    _cancel = cancel;
    ++_running;
    FileManager *store = fm;
    _pool.start([this, store, query, serial, cancel] {
        SearchResults results;
        if (!cancel->load())
            results = store->search_content(query, [cancel] { return cancel->load(); });
        // The destructor waits for this task, so the manager is alive while the result is posted.
        QMetaObject::invokeMethod(this, [this, serial, query, results] {
            --_running;
            _show_results(serial, query, results);
        }, Qt::QueuedConnection);
    });
}

namespace {

QString folder_of(const QString &note_id)
{
    const qsizetype cut = std::max(note_id.lastIndexOf(u'/'), note_id.lastIndexOf(QDir::separator()));
    return cut < 0 ? QString() : note_id.left(cut);
}

} // namespace

void SearchManager::_show_results(quint64 serial, const QString &query, const SearchResults &results)
{
    if (serial != _serial)
        return; // superseded by a newer search or by clearing the box

    auto *model = new QStandardItemModel(this);
    const QIcon icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    for (const SearchHit &hit : results.hits) {
        auto *item = new QStandardItem(hit.title);
        item->setEditable(false);
        item->setData(hit.path, NOTE_ID_ROLE);
        item->setData(false, IS_FOLDER_ROLE);
        item->setData(folder_of(hit.path), RESULT_FOLDER_ROLE);
        item->setData(hit.snippet, RESULT_SNIPPET_ROLE);
        item->setData(int(hit.snippet_match_start), RESULT_MATCH_START_ROLE);
        item->setData(int(hit.snippet_match_length), RESULT_MATCH_LENGTH_ROLE);
        if (!icon.isNull())
            item->setIcon(icon);
        // Note text: the sidebar shows its tooltips as plain text, so markup is never interpreted.
        item->setToolTip(hit.snippet);
        model->appendRow(item);
    }
    if (results.truncated()) {
        // Says the list is not all there; it is no note, so it can be neither chosen nor opened.
        auto *more = new QStandardItem(QStringLiteral("Más de %1 resultados").arg(results.hits.size()));
        more->setFlags(Qt::ItemIsEnabled);
        more->setData(true, RESULT_MORE_ROLE);
        model->appendRow(more);
    }

    QStandardItemModel *old = _results;
    if (tree_view->model() == proxy_model) {
        _tree_state = TreeViewState::capture(tree_view, proxy_model);
        _tree_delegate = tree_view->itemDelegate();
    }
    _results = model;
    _shown_query = query;
    tree_view->setModel(model);
    tree_view->setItemDelegate(_delegate);
    tree_view->setRootIsDecorated(false);
    _connect_selection();
    if (old)
        old->deleteLater(); // its selection model goes with it
    emit results_shown(int(results.hits.size()));
}

void SearchManager::restore_tree()
{
    // Results that are still being looked for must not replace the tree afterwards.
    ++_serial;
    _cancel_running();
    if (tree_view->model() == proxy_model)
        return;
    tree_view->setModel(proxy_model);
    tree_view->setItemDelegate(_tree_delegate);
    tree_view->setRootIsDecorated(true);
    proxy_model->setFilterRegularExpression(QRegularExpression());
    // Before the selection is connected again: the row made current again is no new choice, and
    // the note opened from the results stays in the editor.
    _tree_state.restore(tree_view, proxy_model);
    _tree_state = {};
    _connect_selection();
    if (_results) {
        _results->deleteLater();
        _results = nullptr;
    }
    _shown_query.clear();
}

bool SearchManager::showing_results() const
{
    return _results && tree_view->model() == _results;
}

void SearchManager::_connect_selection()
{
    if (!selection_callback)
        return;
    connect(tree_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [cb = selection_callback](const QModelIndex &current, const QModelIndex &previous) { cb(current, previous); });
}
