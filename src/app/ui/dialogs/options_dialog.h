#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLineEdit;
class QPushButton;

// Edits the attachment folder, where pasted and dropped images are saved. A plain dialog with the
// system's frame and colours. The paste code reads the setting each time it saves an image, so a
// change applies from the next paste on.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // vault_root: the folder "Examinar..." starts in and writes the chosen folder relative to.
    explicit OptionsDialog(QWidget *parent = nullptr, const QString &vault_root = QString());

    void load();
    void save();

    QLineEdit *path_input = nullptr;
    QPushButton *browse_button = nullptr;
    QPushButton *cancel_button = nullptr;
    QPushButton *save_button = nullptr;

    // The folder picker behind "Examinar..."; tests replace it. Arguments: parent, caption, starting
    // folder. An empty result means cancelled.
    using FolderChooser = std::function<QString(QWidget *, const QString &, const QString &)>;
    static FolderChooser folder_chooser;

private:
    void _browse();

    QString _vault_root;
};
