#pragma once

#include "app/storage/vault_search.h"
#include "app/ui/tree_view_state.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStandardItemModel>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

class FileManager;
class QLineEdit;
class QModelIndex;
class QSortFilterProxyModel;
class QTimer;
class QTreeView;
class QAbstractItemDelegate;
class SearchResultDelegate;

// The search box of the title bar and what it does to the sidebar's tree view: after a 300 ms
// pause in typing, the view shows a flat list of the notes that contain the text, most matches
// first, each with its folder and the passage around its first hit (also its tooltip), and a last
// row saying so when the list was cut; an empty box brings the tree back as it was left (folders
// open, current row, scroll).
//
// The scan runs on a worker thread, so a large vault never freezes the window; a newer query
// stops the older scan, and only the latest query's results are ever shown.
class SearchManager : public QObject {
    Q_OBJECT
public:
    // Receives the current-changed signal of every model the manager puts into the view.
    using SelectionCallback = std::function<void(const QModelIndex &current, const QModelIndex &previous)>;

    SearchManager(FileManager *fm, QTreeView *tree_view, QSortFilterProxyModel *proxy_model,
                  SelectionCallback selection_callback, QObject *parent = nullptr);
    ~SearchManager() override; // stops a running scan and waits for it

    FileManager *fm;                     // not owned
    QTreeView *tree_view;                // not owned
    QSortFilterProxyModel *proxy_model; // the view's normal model; not owned
    SelectionCallback selection_callback;
    QTimer *search_timer;
    QLineEdit *search_bar; // handed to the title bar, which becomes its parent

    QLineEdit *get_widget() const { return search_bar; }
    void update_theme(const QString &theme_name, const QString &global_bg = QString(),
                      const QString &text_color = QString());

    // Searches now for text (trimmed and lower-cased here); the results replace the view's model
    // when the scan comes back, unless a newer search or a restore came first.
    void perform_search(const QString &text);
    void restore_tree();

    bool showing_results() const;
    QStandardItemModel *results_model() const { return _results; }
    // The lower-cased query whose results are shown, or empty.
    QString shown_query() const { return showing_results() ? _shown_query : QString(); }
    bool scan_running() const { return _running > 0; }

signals:
    // The results of a search are in the view (hits shown, at most 50; the row that says the list
    // was cut is not counted).
    void results_shown(int hits);

protected:
    // The box's keys: Down or Return opens the first result with the keyboard in the list
    // (Return also searches at once when the pause has not ended), Escape empties the box.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _on_timeout();
    void _show_results(quint64 serial, const QString &query, const SearchResults &results);
    void _connect_selection();
    void _cancel_running();

    quint64 _serial = 0; // every search and every restore takes a new number
    std::shared_ptr<std::atomic<bool>> _cancel;
    QPointer<QStandardItemModel> _results;
    QString _shown_query;
    SearchResultDelegate *_delegate;
    QPointer<QAbstractItemDelegate> _tree_delegate; // the view's own, put back with the tree
    TreeViewState _tree_state;                      // the tree as the results replaced it
    int _running = 0;
    QThreadPool _pool; // one scan at a time; a superseded one stops at its next note
};
