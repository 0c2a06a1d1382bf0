#pragma once

#include "app/ui/dialogs/modern_dialog.h"

#include <QColor>
#include <functional>

class ConfigManager;
class QComboBox;
class QLabel;
class QPushButton;
struct ControlColors;
struct ThemeValues;

// How the theme dialog asks for a colour and for files. Empty members use Qt's own dialogs
// (QColorDialog::getColor, QFileDialog::getSaveFileName / getOpenFileName); tests answer instead.
struct ThemeDialogPickers {
    std::function<QColor(QWidget *parent, const QColor &initial, const QString &title)> color;
    std::function<QString(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)> save_file;
    std::function<QString(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)> open_file;
};

// Lets the user choose the base theme and four custom colours, reset them, save them to both
// settings stores, and export or import them as a theme file. It applies nothing itself: the main
// window re-applies the theme from the application settings when show_dialog returns true.
class ThemeSettingsDialog : public ModernDialog {
    Q_OBJECT
public:
    // config_manager: the main window's vault configuration, not owned.
    explicit ThemeSettingsDialog(ConfigManager *config_manager, QWidget *parent = nullptr);

    // True when the user saved. Without a vault configuration prints
    // "Error: Parent does not have config_manager" and returns false without showing anything.
    static bool show_dialog(QWidget *parent, ConfigManager *config_manager);

    // HSL lightness of the colour above 128 (of 255).
    static bool is_light(const QString &color_str);
    // A colour button shows its colour and its text, or "Por Defecto" in the dialog's look when empty.
    void update_btn_style(QPushButton *btn, const QString &color_str);

    static void set_pickers(ThemeDialogPickers pickers);

    ConfigManager *config_manager; // not owned
    QComboBox *theme_combo = nullptr;
    QString current_editor_bg;
    QString current_sidebar_bg;
    QString current_text_color;
    QString current_global_bg;
    QPushButton *editor_bg_btn = nullptr;
    QPushButton *sidebar_bg_btn = nullptr;
    QPushButton *text_color_btn = nullptr;
    QPushButton *global_bg_btn = nullptr;
    QPushButton *btn_import = nullptr;
    QPushButton *btn_export = nullptr;
    QPushButton *btn_reset = nullptr;
    // Shown, with the four colour buttons disabled, while the chosen theme takes no custom colour.
    QLabel *fixed_colors_note = nullptr;

public slots:
    void pick_editor_bg();
    void pick_sidebar_bg();
    void pick_text_color();
    void pick_global_bg();
    void reset_defaults();
    void save_settings();
    void export_theme();
    void import_theme();

protected:
    // Accepting through the test hook is "Guardar y Aplicar", the dialog's only accepting button.
    void apply_answer(const DialogAnswer &answer) override;

private:
    QPushButton *_add_color_row(const QString &label, QString &current, void (ThemeSettingsDialog::*pick)());
    void _pick(QString &current, QPushButton *btn, const QString &title, const QColor &unset);
    ThemeValues _values() const;
    void _update_color_availability();
    // The colours of the controls on the card, the theme's like the card's own.
    const ControlColors &_colors() const;
    QString _disabled_button_rule() const;

    QString _label_style;
};
