/*
 * Walks a folder tree depth-first with an explicit stack, so deep nesting does not use up the call
 * stack. One listing of each popped folder serves both the visitor and the choice of sub-folders
 * to push. Canonical paths recorded on pushing keep out repeats.
 */
#include "app/storage/vault_walk.h"

#include <QFileInfo>
#include <QSet>

namespace {

struct Pending {
    QString path;
    QString id;
    QString canonical;
};

} // namespace

void walk_vault(const QString &root, const WalkOptions &options,
                const std::function<bool(const WalkFolder &)> &visit,
                const std::function<void(const QString &, const QString &)> &on_error)
{
    const QString root_canonical = QFileInfo(root).canonicalFilePath();
    // Empty when root does not exist: the walk ends with neither callback called.
    if (root_canonical.isEmpty())
        return;
    QSet<QString> seen{root_canonical};
    QList<Pending> stack{{root, QString(), root_canonical}};

    while (!stack.isEmpty()) {
        const Pending folder = stack.takeLast();
        QString error;
        const auto entries = vault_fs::read_dir(folder.path, &error);
        if (!entries) {
            if (on_error)
                on_error(folder.path, error);
            continue;
        }
        // The visitor gets a reference to entries, valid only during the call.
        if (!visit(WalkFolder{folder.path, folder.id, *entries}))
            return;

        // Pushed in reverse so the first sub-folder in listing order is walked first.
        for (auto it = entries->crbegin(); it != entries->crend(); ++it) {
            const vault_fs::DirEntry &e = *it;
            if (!e.is_dir || (options.skip_hidden_folders && e.name.startsWith(u'.')))
                continue;
            // Below "a", "b" gets the id "a/b"; directly below the root, just "b".
            Pending sub{vault_fs::join(folder.path, e.name),
                        folder.id.isEmpty() ? e.name : folder.id + u'/' + e.name, QString()};
            // A real folder's canonical path is its parent's plus its name; only links need the
            // (slower) resolution through the file system.
            sub.canonical = e.is_link ? QFileInfo(sub.path).canonicalFilePath()
                                      : vault_fs::join(folder.canonical, e.name);
            if (sub.canonical.isEmpty() || seen.contains(sub.canonical))
                continue;
            // Siblings are met last first: with "a" listed before a link "z" to it, the folder is
            // walked as "z".
            seen.insert(sub.canonical);
            stack.append(std::move(sub));
        }
    }
}
