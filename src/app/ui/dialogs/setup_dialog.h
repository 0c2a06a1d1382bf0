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
