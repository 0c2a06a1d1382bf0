/*
 * Edits a working copy of the theme choice: the combo box holds the theme name and four strings
 * hold the custom colours, an empty string meaning the theme's own colour. The constructor fills
 * the copy from the vault configuration; picking, resetting and importing change it and restyle
 * the buttons, and _values() gathers it for both saving and exporting. Settings are written only
 * in save_settings(), so closing the dialog any other way discards the changes. The colours go in
 * the order editor, sidebar, text, global in several arrays that are paired by index with lists of
 * setting keys, and these orders have to stay in step.
 */
#include "app/ui/dialogs/theme_settings_dialog.h"

#include "app/storage/app_settings.h"
#include "app/storage/config_manager.h"
#include "app/themes/fixed_colors.h"
#include "app/themes/theme_file.h"
#include "app/themes/theme_manager.h"
#include "app/utils/diagnostics.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One set of pickers for all theme dialogs, created on first use and kept until set_pickers()
// replaces it. Being a reference, the result can be assigned to.
ThemeDialogPickers &pickers()
{
    static ThemeDialogPickers p;
    return p;
}

// A JSON string yields its bare characters, while any other value yields its JSON text: "#ff0000"
// comes out without quotes, the number 12 as "12" and null as "null". The import uses this both
// for values and for its messages.
QString json_text(const nlohmann::ordered_json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

} // namespace

// config_manager must not be null, since it is dereferenced while the controls are built;
// show_dialog() checks this before constructing. The settings are only read here.
ThemeSettingsDialog::ThemeSettingsDialog(ConfigManager *config_manager, QWidget *parent)
    : ModernDialog(QStringLiteral("Configuración de Tema"), QString(), parent), config_manager(config_manager)
{
    // These are the colours of the theme the dialog itself is drawn in, not of the entry selected
    // in the combo box. Choosing another theme therefore does not restyle the controls.
    const ControlColors &c = _colors();
    // Only the colour: the labels keep the card's frame background and border.
    _label_style = QStringLiteral("color: %1;").arg(c.text);

    auto *theme_row = new QHBoxLayout();
    auto *theme_label = new QLabel(QStringLiteral("Tema Base:"), container);
    theme_label->setStyleSheet(_label_style);
    theme_combo = new QComboBox(container);
    // The entries have to be in place before the stored name is selected, because setCurrentText()
    // on a list that is not editable can only pick an existing entry.
    theme_combo->addItems(ThemeManager::get_available_themes());
    // A name that is not in the list leaves the first entry selected.
    theme_combo->setCurrentText(vault_settings::theme.read(*config_manager));
    theme_combo->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; color: %2; border: 1px solid %3; "
                                              "border-radius: 6px; padding: 6px; }\n"
                                              "QComboBox::drop-down { border: none; }")
                                   .arg(c.background, c.text, c.border));
    theme_row->addWidget(theme_label);
    theme_row->addWidget(theme_combo);
    insert_above_buttons(theme_row);

    fixed_colors_note = new QLabel(QStringLiteral("Este tema usa colores fijos"), container);
    fixed_colors_note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; border: none;").arg(c.hint));
    insert_above_buttons(fixed_colors_note);

    // The four strings are loaded before the rows are made, since _add_color_row() styles each
    // button from its string.
    current_editor_bg = config_custom_color(*config_manager, vault_settings::theme_custom_editor_bg);
    current_sidebar_bg = config_custom_color(*config_manager, vault_settings::theme_custom_sidebar_bg);
    current_text_color = config_custom_color(*config_manager, vault_settings::theme_custom_text_color);
    current_global_bg = config_custom_color(*config_manager, vault_settings::theme_custom_global_bg);
    // The pick slot reads editor_bg_btn when the button is clicked, not when it is connected, so
    // storing the pointer after the row has been built is early enough. The same holds for the
    // other three rows.
    editor_bg_btn = _add_color_row(QStringLiteral("Fondo del Editor:"), current_editor_bg,
                                   &ThemeSettingsDialog::pick_editor_bg);
    sidebar_bg_btn = _add_color_row(QStringLiteral("Fondo de la Barra Lateral:"), current_sidebar_bg,
                                    &ThemeSettingsDialog::pick_sidebar_bg);
    text_color_btn = _add_color_row(QStringLiteral("Color de Texto:"), current_text_color,
                                    &ThemeSettingsDialog::pick_text_color);
    global_bg_btn = _add_color_row(QStringLiteral("Color Global (Ventana):"), current_global_bg,
                                   &ThemeSettingsDialog::pick_global_bg);

    auto *file_row = new QHBoxLayout();
    const QString file_button_style =
        QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; padding: 6px 12px; "
                       "border-radius: 4px; }\n"
                       "QPushButton:hover { background-color: %3; }")
            .arg(c.file_button.background, c.file_button.text, c.file_button.hover);
    btn_import = new QPushButton(QStringLiteral("Importar Tema"), container);
    btn_export = new QPushButton(QStringLiteral("Exportar Tema"), container);
    for (QPushButton *b : {btn_import, btn_export}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(file_button_style);
        // Keeps Enter from opening a file dialog by way of an auto-default button.
        b->setAutoDefault(false);
        file_row->addWidget(b);
    }
    connect(btn_import, &QPushButton::clicked, this, &ThemeSettingsDialog::import_theme);
    connect(btn_export, &QPushButton::clicked, this, &ThemeSettingsDialog::export_theme);
    insert_above_buttons(file_row);

    btn_reset = new QPushButton(QStringLiteral("Restaurar Valores por Defecto"), container);
    btn_reset->setCursor(Qt::PointingHandCursor);
    btn_reset->setAutoDefault(false);
    btn_reset->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; "
                                            "border-radius: 6px; padding: 8px; margin-top: 10px; }\n"
                                            "QPushButton:hover { background-color: %4; }")
                                 .arg(c.background, c.text, c.border, c.hover));
    connect(btn_reset, &QPushButton::clicked, this, &ThemeSettingsDialog::reset_defaults);
    insert_above_buttons(btn_reset);

    add_button(QStringLiteral("Cancelar"), QStringLiteral("normal"));
    // The callback goes through save_settings(), which closes the dialog itself once everything is
    // written.
    add_button(QStringLiteral("Guardar y Aplicar"), QStringLiteral("primary"), [this] { save_settings(); });

    // Connected only now because the slot uses the note and all four colour buttons, which have to
    // exist by then. The stored theme was selected before the connection, so the call below sets
    // the initial state.
    connect(theme_combo, &QComboBox::currentTextChanged, this, &ThemeSettingsDialog::_update_color_availability);
    _update_color_availability();
}

// The colours chosen stay as they are (and are saved as they are): they come back into effect when
// the user picks a theme that takes them.
void ThemeSettingsDialog::_update_color_availability()
{
    // Asks about the theme selected in the combo box, which may differ from both the saved one and
    // the one the dialog is drawn in.
    const bool accepted = ThemeManager::accepts_custom_colors(theme_combo->currentText());
    fixed_colors_note->setVisible(!accepted);
    for (QPushButton *b : {editor_bg_btn, sidebar_bg_btn, text_color_btn, global_bg_btn}) {
        b->setEnabled(accepted);
        // The tooltip repeats the note's text, so a change to that label's wording carries over to
        // the buttons.
        b->setToolTip(accepted ? QString() : fixed_colors_note->text());
    }
}

const ControlColors &ThemeSettingsDialog::_colors() const
{
    return ThemeManager::get_colors(current_theme).controls;
}

// A disabled colour button drops its swatch, so it does not look as if the colour applied.
QString ThemeSettingsDialog::_disabled_button_rule() const
{
    // The rule starts with a line break because it is appended to a button's main rule. It takes
    // the hint colour for the text and a dashed border to set the button apart from an enabled
    // one.
    const ControlColors &c = _colors();
    return QStringLiteral("\nQPushButton:disabled { background-color: %1; color: %2; border: 1px dashed %3; }")
        .arg(c.background, c.hint, c.border);
}

bool ThemeSettingsDialog::show_dialog(QWidget *parent, ConfigManager *config_manager)
{
    if (!config_manager) {
        diag(QStringLiteral("Error: Parent does not have config_manager"));
        return false;
    }
    // The dialog lives on the stack for the whole modal run. By the time true is returned,
    // save_settings() has already written both stores, so the caller can read the new theme at
    // once.
    ThemeSettingsDialog dialog(config_manager, parent);
    return dialog.run_modal() == QDialog::Accepted;
}

bool ThemeSettingsDialog::is_light(const QString &color_str)
{
    // HSL lightness is the mean of the largest and smallest channel, not perceived brightness.
    // "#c0c0c0" gives 192 and counts as light; "#ff0000" gives about 128, which is not above the
    // limit, and counts as dark.
    return QColor(color_str).lightness() > 128;
}

// Changes only the button's look and text, never the stored colour; callers update the matching
// string themselves. The text is the colour string as given, or the default wording for an empty
// or invalid one.
void ThemeSettingsDialog::update_btn_style(QPushButton *btn, const QString &color_str)
{
    // An invalid colour never reaches a stylesheet: it shows as the theme's own colour.
    if (!color_str.isEmpty() && QColor(color_str).isValid()) {
        const SwatchColors &swatch = fixed_colors().swatch;
        // setStyleSheet() replaces the whole sheet, so the disabled rule has to be appended in
        // both branches or the button would lose it at the next colour change.
        btn->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; "
                                          "border-radius: 6px; padding: 6px; }")
                               .arg(color_str, is_light(color_str) ? swatch.text_on_light : swatch.text_on_dark,
                                    swatch.border)
                           + _disabled_button_rule());
        btn->setText(color_str);
        return;
    }
    const ControlColors &c = _colors();
    btn->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; "
                                      "border-radius: 6px; padding: 6px; }")
                           .arg(c.background, c.text, c.border)
                       + _disabled_button_rule());
    btn->setText(QStringLiteral("Por Defecto"));
}

void ThemeSettingsDialog::set_pickers(ThemeDialogPickers p)
{
    // Replaces all three pickers at once: a member left empty in p goes back to Qt's own dialog,
    // even if an earlier call had set it. The change also reaches dialogs that are already open,
    // as they look the picker up at each use.
    pickers() = std::move(p);
}

// The string is only read, for the button's first look, and no reference to it is kept. Later
// changes go through the pick slot, which names its own string and button, so the two arguments
// have to belong together.
QPushButton *ThemeSettingsDialog::_add_color_row(const QString &label_text, QString &current,
                                                 void (ThemeSettingsDialog::*pick)())
{
    auto *row = new QHBoxLayout();
    auto *label = new QLabel(label_text, container);
    label->setStyleSheet(_label_style);
    auto *btn = new QPushButton(QStringLiteral("Elegir Color"), container);
    btn->setCursor(Qt::PointingHandCursor);
    btn->setAutoDefault(false);
    update_btn_style(btn, current);
    connect(btn, &QPushButton::clicked, this, pick);
    row->addWidget(label);
    row->addWidget(btn);
    insert_above_buttons(row);
    return btn;
}

// Shared by the four pick slots. It waits for the answer, then updates the string and the button
// together; a cancelled picker leaves both untouched. The unset colour is only where the picker
// starts and is not stored unless the user confirms it.
void ThemeSettingsDialog::_pick(QString &current, QPushButton *btn, const QString &title, const QColor &unset)
{
    // An empty string would make an invalid QColor, so the picker starts from the given fallback
    // instead.
    const QColor initial = current.isEmpty() ? unset : QColor(current);
    const QColor chosen = pickers().color ? pickers().color(this, initial, title)
                                          : QColorDialog::getColor(initial, this, title);
    if (!chosen.isValid())
        return; // cancelled
    // name() writes "#rrggbb" and drops any alpha: a half-transparent red is stored as "#ff0000".
    current = chosen.name();
    update_btn_style(btn, current);
}

void ThemeSettingsDialog::pick_editor_bg()
{
    _pick(current_editor_bg, editor_bg_btn, QStringLiteral("Seleccionar Fondo del Editor"),
          fixed_colors().swatch.initial_background);
}

void ThemeSettingsDialog::pick_sidebar_bg()
{
    _pick(current_sidebar_bg, sidebar_bg_btn, QStringLiteral("Seleccionar Fondo de la Barra Lateral"),
          fixed_colors().swatch.initial_background);
}

void ThemeSettingsDialog::pick_text_color()
{
    // Text starts from its own initial colour when nothing is set; the three backgrounds share
    // another.
    _pick(current_text_color, text_color_btn, QStringLiteral("Seleccionar Color de Texto"),
          fixed_colors().swatch.initial_text);
}

void ThemeSettingsDialog::pick_global_bg()
{
    _pick(current_global_bg, global_bg_btn, QStringLiteral("Seleccionar Color Global"),
          fixed_colors().swatch.initial_background);
}

// Resets the working copy only: the stores keep their values until the user saves. Strings and
// buttons are handled separately because update_btn_style() does not touch the strings.
void ThemeSettingsDialog::reset_defaults()
{
    for (QString *c : {&current_editor_bg, &current_sidebar_bg, &current_text_color, &current_global_bg})
        c->clear();
    for (QPushButton *b : {editor_bg_btn, sidebar_bg_btn, text_color_btn, global_bg_btn})
        update_btn_style(b, QString());
    // If this changes the selection, the combo box signal also updates which colour buttons are
    // enabled.
    theme_combo->setCurrentText(vault_settings::theme.default_value());
}

ThemeValues ThemeSettingsDialog::_values() const
{
    // Filled by position, so the order has to match the fields of ThemeValues. The colours are
    // included even while the selected theme does not take them.
    return {theme_combo->currentText(), current_editor_bg, current_sidebar_bg, current_text_color, current_global_bg};
}

// Writes the working copy to the vault configuration, then to the application settings, and only
// then closes the dialog as accepted.
void ThemeSettingsDialog::save_settings()
{
    const ThemeValues v = _values();
    // Paired by index with both theme_keys lists below: texts[0] goes to the first key as the
    // theme name, texts[1] to the second as the editor background. A new setting has to be added
    // at the same position in all three.
    const QString texts[] = {v.theme, v.editor_bg, v.sidebar_bg, v.text_color, v.global_bg};
    QList<std::pair<QString, QVariant>> items;
    for (int i = 0; i < std::ssize(vault_settings::theme_keys); ++i)
        items.append(vault_settings::theme_keys[i].item(texts[i]));
    config_manager->save_config(items); // one write for all five keys
    // The main window re-applies the theme from these values after the dialog returns, so they
    // have to be written before accept().
    for (int i = 0; i < std::ssize(app_settings::theme_keys); ++i)
        app_settings::theme_keys[i].write(texts[i]);
    accept();
}

// Exports what the dialog shows at this moment, saved or not. The settings stay as they are and
// the dialog stays open, whether or not the file could be written.
void ThemeSettingsDialog::export_theme()
{
    const QString caption = QStringLiteral("Exportar Tema"), filter = QStringLiteral("Archivos JSON (*.json)");
    const QString path = pickers().save_file ? pickers().save_file(this, caption, QString(), filter)
                                             : QFileDialog::getSaveFileName(this, caption, QString(), filter);
    // An empty path means the user cancelled, which is not reported as an error.
    if (path.isEmpty())
        return;
    try {
        // A ThemeFileError is logged and shown in an alert, after which the user can try again
        // with another path.
        write_theme_file(path, _values());
    } catch (const ThemeFileError &e) {
        diag("Error exporting theme: " + e.message());
        ModernAlert::show(this, QStringLiteral("Error"), e.message());
    }
}

// Loads a theme file into the working copy; nothing is saved until the user confirms. Each entry
// is judged on its own: a missing one goes back to its default, an unusable one is logged and
// keeps the current choice, and the others still apply.
void ThemeSettingsDialog::import_theme()
{
    const QString caption = QStringLiteral("Importar Tema"), filter = QStringLiteral("Archivos JSON (*.json)");
    const QString path = pickers().open_file ? pickers().open_file(this, caption, QString(), filter)
                                             : QFileDialog::getOpenFileName(this, caption, QString(), filter);
    if (path.isEmpty())
        return;
    nlohmann::ordered_json doc;
    try {
        // The file is read completely before any control changes, so a file that fails here leaves
        // the dialog as it was.
        doc = read_theme_file(path);
    } catch (const ThemeFileError &e) {
        diag("Error importing theme: " + e.message());
        ModernAlert::show(this, QStringLiteral("Error"), e.message());
        return;
    }

    // The theme first; a name that is not offered keeps the current choice.
    const auto theme = doc.find(theme_setting_keys().first().toStdString());
    // A file without a theme entry selects the name a default-constructed ThemeValues holds.
    if (theme == doc.end())
        theme_combo->setCurrentText(ThemeValues().theme);
    else if (theme->is_string())
        theme_combo->setCurrentText(json_text(*theme));
    else
        diag("Error importing theme: theme: " + json_text(*theme));

    // Then the colours in the file's fixed order; a value that is not a colour is left out.
    QString *members[] = {&current_editor_bg, &current_sidebar_bg, &current_text_color, &current_global_bg};
    // Strings, buttons and custom_color_keys() are matched by index, so all three need the same
    // order, and the key list can have no more entries than these arrays.
    QPushButton *buttons[] = {editor_bg_btn, sidebar_bg_btn, text_color_btn, global_bg_btn};
    for (int i = 0; i < custom_color_keys().size(); ++i) {
        const QString key = custom_color_keys()[i];
        const auto it = doc.find(key.toStdString());
        // Stays empty when the file lacks the key, which clears the custom colour below and shows
        // the theme's own.
        QString value;
        if (it != doc.end()) {
            value = json_text(*it);
            // The type is checked as well as the text, because json_text() turns other values into
            // text too: the number 123456 would arrive here as "123456". Skipping the rest of the
            // turn keeps the colour and its button unchanged.
            if (!it->is_string() || !is_valid_custom_color(value)) {
                diag("Error importing theme: " + key + ": " + value);
                continue;
            }
        }
        *members[i] = value;
        update_btn_style(buttons[i], value);
    }
}

// Goes through the same save as the button, including its accept(). An answer that does not accept
// writes nothing here.
void ThemeSettingsDialog::apply_answer(const DialogAnswer &answer)
{
    if (answer.accepted)
        save_settings();
}
