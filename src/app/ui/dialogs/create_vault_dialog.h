#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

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
