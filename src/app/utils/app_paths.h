#pragma once

#include <QString>

// The application base folder: the one holding assets/logo.png and assets/icons/. Found next to the
// executable, one level above it (the build tree inside a checkout), in the installed data folder,
// or in the source checkout the build came from.
QString app_base_dir();

// Absolute path of a file below the base folder, e.g. asset_path("assets/icons/menu.svg").
QString asset_path(const QString &relative);
