#pragma once

#include <QString>

// The application base folder: the one holding assets/logo.png and assets/icons/. Found from the
// executable's own folder, never from a path compiled in, so a build tree or an installed copy can
// be moved: next to the executable (a build tree, which links the checkout's assets), one level
// above it (the tests and benchmarks in their sub-folders of the build tree), or the installed data
// folder relative to the installed executable (bin/../share/tandu).
QString app_base_dir();

// Absolute path of a file below the base folder, e.g. asset_path("assets/icons/menu.svg").
QString asset_path(const QString &relative);
