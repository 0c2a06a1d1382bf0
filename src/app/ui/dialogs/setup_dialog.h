#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

// The marker that SetupDialog reports for "work in a temporary draft vault".
inline constexpr const char *kDraftVaultMarker = "__TEMP__";

// The first-run welcome dialog: create a vault, open a folder as vault, or work in a draft vault. It
// only reports the choice; start-up records the vault or makes the draft folder. Closing it (window
// close or Escape) rejects it.
class SetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit SetupDialog(QWidget *parent = nullptr);

    // A folder path, or kDraftVaultMarker; no value until a choice is made.
    std::optional<QString> selected_vault_path;

    QPushButton *btn_create;
    QPushButton *btn_open;
    QPushButton *btn_draft;

public slots:
    void create_new_vault();
    void open_existing_vault();
    void start_draft_mode();
};

// Asks for a vault name and a parent folder and creates the folder (an existing folder is reused).
class CreateVaultDialog : public QDialog {
    Q_OBJECT
public:
    explicit CreateVaultDialog(QWidget *parent = nullptr);

    std::optional<QString> vault_path; // the created or reused folder once accepted

    QLineEdit *name_input;
    QLineEdit *location_input;
    QPushButton *btn_browse;
    QPushButton *btn_create;
    QPushButton *btn_cancel;

public slots:
    void browse_location();
    void create_vault();
};

// The folder "Documentos" in the user's home folder, where the folder pickers start.
QString default_documents_folder();
