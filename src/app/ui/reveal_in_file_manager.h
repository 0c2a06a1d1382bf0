#pragma once

#include <QString>

class QWidget;

// Shows a file or folder in the file manager, as show_in_explorer does, and tells the user in an
// alert over parent when that cannot be done (the entry is gone, or there is no file manager).
void reveal_in_file_manager(QWidget *parent, const QString &path_or_url);
