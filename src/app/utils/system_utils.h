#pragma once

#include <QString>
#include <functional>

// Why a file or folder could not be shown in the file manager.
enum class RevealFailure {
    missing,         // neither the path nor the folder that held it exists any more
    no_file_manager, // no program to open folders with, or it gave up
};
using RevealFailed = std::function<void(RevealFailure why, const QString &path)>;

// Shows a file or folder in the platform's file manager: selected in its folder on Windows and
// macOS, its folder opened elsewhere. Takes a local path or a "file://" address. A missing path
// falls back to its parent folder. Failures are printed and, when failed is given, reported to it
// on the calling thread: at once, or once the opener has finished (a desktop without a program for
// folders is known only then). Does not wait for the opener where it runs in the background.
void show_in_explorer(const QString &path_or_url, const RevealFailed &failed = {});
