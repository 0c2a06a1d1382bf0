#pragma once

#include "app/storage/backup_manager.h"
#include "app/ui/dialogs/modern_dialog.h"

#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Asks for the backup's format and optional password. The password is typed twice, hidden: a typo
// would make a backup nobody can open, so "Crear Respaldo" accepts only when both fields match.
// A password-protected ZIP is encrypted with AES-256 unless "Compatible con Windows antiguo
// (ZipCrypto, débil)" is ticked; a line below the fields always says which encryption the backup
// gets. The card shows, top to bottom: the title, the buttons, the format row and the password frame.
class BackupDialog : public ModernDialog {
    Q_OBJECT
public:
    explicit BackupDialog(QWidget *parent = nullptr);

    // ("zip" or "tar", the password exactly as typed; empty when none).
    std::pair<QString, QString> get_data() const;
    ZipEncryption zip_encryption() const;

    QComboBox *format_combo = nullptr;
    QFrame *password_frame = nullptr;
    QLineEdit *password_input = nullptr;
    QLineEdit *password_repeat_input = nullptr;
    QCheckBox *zipcrypto_check = nullptr;
    QLabel *encryption_label = nullptr; // which encryption the backup gets, if any
    QPushButton *create_button = nullptr;

private:
    void _on_format_changed(const QString &text);
    void _update_encryption_label();
    void _on_create();
};

class QProgressDialog;

// The theme's look for the progress dialogs of long work (backups, PDF exports): card colours, the
// bar in the accent colour, the buttons of the modern dialogs. Reads the "theme" setting.
void apply_progress_style(QProgressDialog &dialog);

// Runs one backup on a worker thread behind a progress dialog in the theme's look, showing files done
// out of the total; the window keeps painting and answering meanwhile. "Cancelar" stops the backup
// and leaves nothing behind. Returns BackupManager's (success, message), to be shown by the caller.
std::pair<bool, QString> run_backup_with_progress(QWidget *parent, const QString &vault_path,
                                                  const QString &output_path, const QString &format,
                                                  const std::optional<QString> &password,
                                                  ZipEncryption encryption = ZipEncryption::aes256);
