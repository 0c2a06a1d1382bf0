#pragma once

#include <QString>

// Shows a file or folder in the platform's file manager: selected in its folder on Windows and
// macOS, its folder opened elsewhere. Takes a local path or a "file://" address. A missing path
// falls back to its parent folder; failures are printed, never shown.
void show_in_explorer(const QString &path_or_url);
