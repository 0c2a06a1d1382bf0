// The tree's two loads on a big vault: the top level (10,000 notes and 1,000 folders) and the
// first expansion of a folder of 10,000 notes. Each figure is the time to a populated model, once
// for the bare model and once inside the sidebar (proxy model and tree view attached).
#include "bench_support.h"

#include "app/models/note_item.h"
#include "app/models/note_tree_model.h"
#include "app/storage/file_manager.h"
#include "app/ui/sidebar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

void touch(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    for (int i = 0; i < 10000; ++i)
        touch(QStringLiteral("%1/note %2.md").arg(root).arg(i, 5, 10, QChar('0')));
    for (int i = 0; i < 1000; ++i)
        QDir().mkpath(QStringLiteral("%1/folder %2").arg(root).arg(i, 4, 10, QChar('0')));
    const QString big = QStringLiteral("folder 0000");
    for (int i = 0; i < 10000; ++i)
        touch(QStringLiteral("%1/%2/entry %3.md").arg(root, big).arg(i, 5, 10, QChar('0')));

    FileManager fm(root);
    const int runs = 11;
    {
        NoteTreeModel model(&fm);
        report("load_notes: 10,000 notes + 1,000 folders (model)",
               median_ms(runs, [&] { model.load_notes(); }));
        double total = 0;
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            model.load_notes();
            const QModelIndex index = model.note_items.value(big)->index();
            times.push_back(median_ms(1, [&] { model.fetch_children(index); }));
            total += model.note_items.value(big)->rowCount();
        }
        std::sort(times.begin(), times.end());
        report("fetch_children: folder of 10,000 notes (model)", times[times.size() / 2]);
        if (total != 10000.0 * runs)
            std::printf("unexpected row count\n");
    }
    {
        Sidebar sidebar(&fm);
        sidebar.resize(300, 800);
        sidebar.show();
        report("load_notes: 10,000 notes + 1,000 folders (sidebar)",
               median_ms(runs, [&] {
                   sidebar.model->load_notes();
                   QApplication::processEvents();
               }));
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            sidebar.model->load_notes();
            QApplication::processEvents();
            const QModelIndex index =
                sidebar.proxy_model->mapFromSource(sidebar.model->note_items.value(big)->index());
            times.push_back(median_ms(1, [&] {
                sidebar.tree_view->expand(index); // loads the folder through the expanded signal
                QApplication::processEvents();
            }));
        }
        std::sort(times.begin(), times.end());
        report("expand: folder of 10,000 notes (sidebar)", times[times.size() / 2]);
    }
    return 0;
}
