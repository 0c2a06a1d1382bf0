#pragma once

#include "app/storage/config_manager.h"

#include <QMainWindow>
#include <memory>

class FileManager;

// Stands in for the main window until the real one exists: it opens the vault's file store and its
// configuration like the main window does, so start-up runs end to end, and announces `ready` as soon
// as the event loop turns (it loads no note).
class PlaceholderMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PlaceholderMainWindow(const QString &vault_path, bool is_draft = false);
    ~PlaceholderMainWindow() override;

    QString vault_path;
    bool is_draft;
    FileManager *fm; // child of the window
    std::unique_ptr<ConfigManager> config_manager;

    void preload_initial_state();

signals:
    void ready();
};

// "Borrador" in draft mode, otherwise the vault folder's name.
QString vault_display_name(const QString &vault_path, bool is_draft);
