#pragma once

#include "app/storage/vault_fs.h"

#include <QList>
#include <QString>
#include <functional>

// One folder reached by a vault walk.
struct WalkFolder {
    QString path; // absolute: the root joined with id
    QString id;   // relative to the root; empty for the root itself
    const QList<vault_fs::DirEntry> &entries; // in listing order
};

struct WalkOptions {
    // Leave out folders whose name begins with "." together with everything below them.
    bool skip_hidden_folders = true;
};

// Walks the vault top-down: each folder is handed to `visit` before its sub-folders, which are
// then walked in listing order. Linked folders are followed, but a folder is entered only when
// its canonical path has not been seen in this walk, so link loops (a link to an ancestor, two
// links to each other) cannot make the walk run forever. Folders that cannot be read are passed
// to `on_error` (when given) and left out. `visit` returns false to end the walk early.
void walk_vault(const QString &root, const WalkOptions &options,
                const std::function<bool(const WalkFolder &)> &visit,
                const std::function<void(const QString &path, const QString &error)> &on_error = {});
