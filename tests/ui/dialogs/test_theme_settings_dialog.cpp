/*
 * Drives the theme dialog through its widgets, slots and file import and export, and compares what
 * it shows with what it stores. Theme values live in two places: a vault's config.json, read
 * through ConfigManager to preset the dialog, and the application's QSettings, whose theme entry
 * decides the dialog's own light or dark look. Choosing, resetting and importing change just the
 * dialog's state; saving writes both stores. Pickers and modal dialogs are replaced by static
 * hooks that a test sets before it acts, and cleanup() takes the hooks and settings away again.
 */
#include "test_support.h"
#include "vault_fixture.h"

#include "app/storage/config_manager.h"
#include "app/themes/theme_file.h"
#include "app/themes/theme_manager.h"
#include "app/ui/dialogs/theme_settings_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

using test_support::DiagCapture;
using test_support::read_file;
using vault_fixture::Vault;

namespace {

// Serves both as the file to import and as the bytes expected from the export that follows, so a
// change to the export format needs a new fixture.
const QString golden = QStringLiteral(TANDU_FIXTURES_DIR "/theme_files/exported.json");
// Pasted after "background-color:" in a style sheet, this text would close the QPushButton rule,
// add one that colours QWidget and its subclasses red, and open another rule to swallow the rest.
// Two JSON literals below spell the same text out, so the three must change together.
const QString injection = QStringLiteral("#fff; } QWidget { background: red; } QPushButton {");

// A null value removes the key, while an empty string is stored as it is. The tests depend on the
// difference: QString() gives the state before anything was saved, and "" is what saving a default
// colour leaves behind.
void set_app(const QString &key, const QString &value)
{
    QSettings s;
    if (value.isNull())
        s.remove(key);
    else
        s.setValue(key, value);
}

// Reads the settings in the order of theme_setting_keys(), theme first. A missing key turns into
// "<unset>", so that "never stored" and "stored as empty" can't pass for each other in a
// comparison.
QStringList app_values()
{
    QStringList values;
    for (const QString &key : theme_setting_keys())
        values << (QSettings().contains(key) ? QSettings().value(key).toString() : QString("<unset>"));
    return values;
}

// Theme first, then editor, sidebar, text and global colour: the same order as the setting keys,
// so one expected list fits both. The colour at index i of button_texts() is therefore at i + 1
// here.
QStringList dialog_values(const ThemeSettingsDialog &d)
{
    return {d.theme_combo->currentText(), d.current_editor_bg, d.current_sidebar_bg, d.current_text_color,
            d.current_global_bg};
}

QStringList button_texts(const ThemeSettingsDialog &d)
{
    return {d.editor_bg_btn->text(), d.sidebar_bg_btn->text(), d.text_color_btn->text(), d.global_bg_btn->text()};
}

// A disabled colour button (under a theme with fixed colours) shows no swatch.
QString disabled_rule(bool dark)
{
    return QString("\nQPushButton:disabled { background-color: %1; color: gray; border: 1px dashed %2; }")
        .arg(dark ? "#27272a" : "#ffffff", dark ? "#3f3f46" : "#e4e4e7");
}

// Style of a colour button that has no colour of its own. The sheets are compared as whole
// strings, so spacing and the order of the properties count, and the disabled rule has to come
// last after a line break.
QString default_button_style(bool dark)
{
    return (dark ? "QPushButton { background-color: #27272a; color: #e4e4e7; border: 1px solid #3f3f46; "
                   "border-radius: 6px; padding: 6px; }"
                 : "QPushButton { background-color: #ffffff; color: #18181b; border: 1px solid #e4e4e7; "
                   "border-radius: 6px; padding: 6px; }")
           + disabled_rule(dark);
}

} // namespace

// Qt Test runs each private slot as a test, except cleanup(), which it calls after each one. A
// slot ending in _data fills the table for the slot of the same name without the ending, which
// then runs once per row and gets its columns by name through QFETCH.
class TestThemeSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // The hooks are static and outlive the test that set them, and many of their lambdas
        // capture that test's locals by reference. Left in place, they would be called by a later
        // test with dangling references.
        ModernDialog::set_test_responder({});
        ThemeSettingsDialog::set_pickers({});
        // QSettings also outlasts a test. Without the removal, a saved theme would change the look
        // expected by the next row and break the "<unset>" checks.
        for (const QString &key : theme_setting_keys())
            set_app(key, QString());
    }

    // Title, the rows in order, then the buttons at the bottom.
    void rows_in_order()
    {
        Vault v;
        ConfigManager config(v.dir.path());
        ThemeSettingsDialog d(&config);
        QCOMPARE(d.title_label->text(), "Configuración de Tema");
        QVERIFY(d.msg_label == nullptr);
        // The button layout must be the last item; the loop further down uses this index to stop
        // before it.
        const int last = d.content_layout->count() - 1;
        QCOMPARE(d.content_layout->itemAt(last)->layout(), d.button_layout);
        QStringList buttons;
        // Items without a widget, such as a stretch, make the cast give null and are passed over,
        // so just the order of the buttons counts.
        for (int i = 0; i < d.button_layout->count(); ++i)
            if (auto *b = qobject_cast<QPushButton *>(d.button_layout->itemAt(i)->widget()))
                buttons << b->text();
        QCOMPARE(buttons, (QStringList{"Cancelar", "Guardar y Aplicar"}));

        QStringList rows;
        // Starts at 1 because the first item is no settings row. Each remaining item becomes one
        // string: a bare button gives its text, and a nested layout gives its parts joined by " |
        // ", for example "Tema Base: | [combo]".
        for (int i = 1; i < last; ++i) {
            QLayoutItem *item = d.content_layout->itemAt(i);
            QStringList parts;
            if (item->widget() == d.fixed_colors_note) {
                continue; // hidden under "Dark"; its own test below
            } else if (item->widget()) {
                parts << qobject_cast<QPushButton *>(item->widget())->text();
            } else {
                for (int j = 0; j < item->layout()->count(); ++j) {
                    QWidget *w = item->layout()->itemAt(j)->widget();
                    if (auto *l = qobject_cast<QLabel *>(w))
                        parts << l->text();
                    else if (auto *b = qobject_cast<QPushButton *>(w))
                        parts << b->text();
                    else if (w == d.theme_combo)
                        parts << "[combo]";
                }
            }
            rows << parts.join(" | ");
        }
        QCOMPARE(rows, (QStringList{"Tema Base: | [combo]", "Fondo del Editor: | Por Defecto",
                                    "Fondo de la Barra Lateral: | Por Defecto", "Color de Texto: | Por Defecto",
                                    "Color Global (Ventana): | Por Defecto", "Importar Tema | Exportar Tema",
                                    "Restaurar Valores por Defecto"}));
        QStringList themes;
        for (int i = 0; i < d.theme_combo->count(); ++i)
            themes << d.theme_combo->itemText(i);
        QCOMPARE(themes, ThemeManager::get_available_themes());
        // With no config.json in the vault the dialog falls back to "Dark", which need not be the
        // first entry of the list.
        QCOMPARE(d.theme_combo->currentText(), "Dark");
        for (QPushButton *b : {d.editor_bg_btn, d.sidebar_bg_btn, d.text_color_btn, d.global_bg_btn, d.btn_import,
                               d.btn_export, d.btn_reset})
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
    }

    // A theme that takes no custom colour (Midnight Gold) disables the four colour buttons and says
    // why, whichever way it gets chosen; the colours are kept and saved as they were, to come back
    // with a theme that takes them.
    void fixed_theme_disables_the_colours_data()
    {
        QTest::addColumn<QString>("saved_theme");
        QTest::addColumn<QString>("action"); // what the user does in the dialog
        QTest::addColumn<bool>("fixed");
        QTest::newRow("opened on Midnight Gold") << "Midnight Gold" << "" << true;
        QTest::newRow("opened on Dracula") << "Dracula" << "" << false;
        QTest::newRow("Midnight Gold chosen") << "Dracula" << "choose Midnight Gold" << true;
        QTest::newRow("another theme chosen") << "Midnight Gold" << "choose Light" << false;
        QTest::newRow("reset") << "Midnight Gold" << "reset" << false;
        QTest::newRow("imported") << "Dark" << "import Midnight Gold" << true;
    }
    void fixed_theme_disables_the_colours()
    {
        QFETCH(QString, saved_theme);
        QFETCH(QString, action);
        QFETCH(bool, fixed);
        Vault v;
        // The editor colour is set in each row, although Midnight Gold doesn't use it, so that its
        // survival can be checked at the end.
        v.write("config.json", QString("{\"theme\": \"%1\", \"theme_custom_editor_bg\": \"#111111\"}").arg(saved_theme).toUtf8());
        // Holds the same colour as the vault's configuration, so the check for "#111111" below
        // fits the import row as well.
        v.write("t.json", "{\"theme\": \"Midnight Gold\", \"theme_custom_editor_bg\": \"#111111\"}");
        ConfigManager config(v.dir.path());
        ThemeSettingsDialog d(&config);
        d.show();
        // isVisible() is true only if the parent window is shown too, so the note's visibility
        // can't be tested before the dialog is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        if (action.startsWith("choose "))
            d.theme_combo->setCurrentText(action.mid(7));
        else if (action == "reset")
            d.reset_defaults();
        else if (action.startsWith("import")) {
            ThemeSettingsDialog::set_pickers(
                {{}, {}, [&](QWidget *, const QString &, const QString &, const QString &) { return v.file("t.json"); }});
            d.import_theme();
        }
        QCOMPARE(d.fixed_colors_note->isVisible(), fixed);
        QCOMPARE(d.fixed_colors_note->text(), "Este tema usa colores fijos");
        for (QPushButton *b : {d.editor_bg_btn, d.sidebar_bg_btn, d.text_color_btn, d.global_bg_btn}) {
            QCOMPARE(b->isEnabled(), !fixed);
            QCOMPARE(b->toolTip(), fixed ? d.fixed_colors_note->text() : QString());
        }
        // The note sits between the theme row and the colour rows.
        const int note_at = d.content_layout->indexOf(d.fixed_colors_note);
        // Position 1 in a row is the control, after its label at 0. Looking the note up first and
        // then its neighbours pins its place without fixed row numbers.
        QCOMPARE(d.content_layout->itemAt(note_at - 1)->layout()->indexOf(d.theme_combo), 1);
        QCOMPARE(d.content_layout->itemAt(note_at + 1)->layout()->indexOf(d.editor_bg_btn), 1);
        // Reset clears the colours, so there is nothing left to keep in that row. In the others
        // the colour must reach the settings even while its button is disabled.
        if (action != "reset") {
            QCOMPARE(d.current_editor_bg, "#111111");
            d.save_settings();
            QCOMPARE(QSettings().value("theme_custom_editor_bg").toString(), "#111111");
        }
    }

    void presets_from_the_vault_configuration_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("saved theme and colours")
            << QByteArray("{\"theme\": \"Dracula\", \"theme_custom_editor_bg\": \"#1e1e2e\", \"theme_custom_sidebar_bg\": \"\",\n"
"                             \"theme_custom_text_color\": \"navy\", \"theme_custom_global_bg\": \"#FAFAFA\"}")
            << QStringList{"Dracula", "#1e1e2e", "", "navy", "#FAFAFA"} << QStringList{};
        QTest::newRow("nothing saved") << QByteArray("{}") << QStringList{"Dark", "", "", "", ""} << QStringList{};
        // An unknown name and a missing one end differently: "Solarized" gives the first combo
        // entry, "Light", while an absent key in the row above gives "Dark".
        QTest::newRow("unknown theme selects the first entry")
            << QByteArray("{\"theme\": \"Solarized\"}") << QStringList{"Light", "", "", "", ""} << QStringList{};
        // Text that is no colour and a value of the wrong type are treated alike: the colour
        // becomes empty and one warning names the key and the value, in key order. The valid theme
        // beside them is still used.
        QTest::newRow("a colour that is not one counts as empty")
            << QByteArray("{\"theme\": \"Dark\", \"theme_custom_editor_bg\": \"#fff; } QWidget { background: red; } QPushButton {\",\n"
"                             \"theme_custom_text_color\": 5}")
            << QStringList{"Dark", "", "", "", ""}
            << QStringList{"WARNING: ignored invalid colour theme_custom_editor_bg: " + injection,
                           "WARNING: ignored invalid colour theme_custom_text_color: 5"};
    }

    void presets_from_the_vault_configuration()
    {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, values);
        QFETCH(QStringList, lines);
        Vault v;
        v.write("config.json", config);
        ConfigManager manager(v.dir.path());
        // Starts after the manager is built and before the dialog, so the lines compared are those
        // printed while the dialog reads its presets.
        DiagCapture diag;
        ThemeSettingsDialog d(&manager);
        QCOMPARE(dialog_values(d), values);
        QCOMPARE(diag.lines(), lines);
        // The rejected text names QWidget, a word the button's own style doesn't contain, so
        // finding it would mean that the raw value got into the style sheet.
        for (QPushButton *b : {d.editor_bg_btn, d.sidebar_bg_btn, d.text_color_btn, d.global_bg_btn})
            QVERIFY2(!b->styleSheet().contains("QWidget"), qPrintable(b->styleSheet()));
    }

    // Light means an HSL lightness above 128, so the two greys sit on either side of the limit.
    // Lightness is the mean of the largest and smallest channel: #ffff00 gives (255 + 0) / 2 = 127
    // and counts as dark, although yellow looks bright.
    void is_light_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("light");
        QTest::newRow("lightness 128") << "#808080" << false;
        QTest::newRow("lightness 129") << "#818181" << true;
        QTest::newRow("white") << "white" << true;
        QTest::newRow("black") << "#000000" << false;
        QTest::newRow("saturated yellow") << "#ffff00" << false; // HSL lightness 127
    }

    void is_light()
    {
        QFETCH(QString, color);
        QFETCH(bool, light);
        QCOMPARE(ThemeSettingsDialog::is_light(color), light);
    }

    void colour_button_looks_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        // The button's colour goes into %1 and the text colour that contrasts with it into %2. The
        // border is the same for both groups; the theme column affects just the disabled rule and
        // the look of an empty button.
        const QString coloured = "QPushButton { background-color: %1; color: %2; border: 1px solid #555555; "
                                 "border-radius: 6px; padding: 6px; }";
        QTest::newRow("grey 128: white text") << "Dark" << "#808080" << "#808080"
                                              << coloured.arg("#808080", "white") + disabled_rule(true);
        QTest::newRow("grey 129: black text") << "Light" << "#818181" << "#818181"
                                              << coloured.arg("#818181", "black") + disabled_rule(false);
        // A named colour stays as typed in both the text and the style. It is still measured:
        // LightYellow is #ffffe0, with a lightness of 239, hence the black text.
        QTest::newRow("kept as written") << "Dark" << "LightYellow" << "LightYellow"
                                         << coloured.arg("LightYellow", "black") + disabled_rule(true);
        QTest::newRow("empty, dark group") << "Midnight Gold" << "" << "Por Defecto" << default_button_style(true);
        QTest::newRow("empty, light group") << "Light" << "" << "Por Defecto" << default_button_style(false);
        QTest::newRow("not a colour") << "Dark" << injection << "Por Defecto" << default_button_style(true);
    }

    void colour_button_looks()
    {
        QFETCH(QString, theme);
        QFETCH(QString, color);
        QFETCH(QString, text);
        QFETCH(QString, style);
        // Must come before the dialog is built, since the theme setting decides its light or dark
        // group. The vault stays empty, so the combo shows "Dark" in the "Light" rows too and
        // can't be what decides.
        set_app("theme", theme);
        Vault v;
        ConfigManager config(v.dir.path());
        ThemeSettingsDialog d(&config);
        // A button outside the dialog gets its text and style from this one call alone, not from
        // the dialog's presets.
        QPushButton button;
        d.update_btn_style(&button, color);
        QCOMPARE(button.text(), text);
        QCOMPARE(button.styleSheet(), style);
    }

    // The dialog's own look follows the "theme" setting (Midnight Gold counts as dark), not the combo.
    void looks_follow_the_dialog_group_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("dark");
        QTest::newRow("unset") << QString() << true;
        QTest::newRow("Dracula") << "Dracula" << true;
        QTest::newRow("Midnight Gold") << "Midnight Gold" << true;
        QTest::newRow("Light") << "Light" << false;
        // A name outside the known themes gets the light look, while no setting at all gets the
        // dark one.
        QTest::newRow("unknown") << "Nord" << false;
    }

    void looks_follow_the_dialog_group()
    {
        QFETCH(QString, theme);
        QFETCH(bool, dark);
        set_app("theme", theme);
        Vault v;
        // The vault says "Light" in each row, so the combo does too. The dark rows can pass only
        // if the look comes from the application setting.
        v.write("config.json", "{\"theme\": \"Light\"}");
        ConfigManager config(v.dir.path());
        ThemeSettingsDialog d(&config);
        const QString bg = dark ? "#27272a" : "#ffffff", fg = dark ? "#e4e4e7" : "#18181b",
                      border = dark ? "#3f3f46" : "#e4e4e7", hover = dark ? "#3f3f46" : "#f4f4f5";
        // Covers the row labels; the title and the note are left out because this plain colour
        // rule is not what is expected of them.
        for (QLabel *l : d.findChildren<QLabel *>())
            if (l != d.title_label && l != d.fixed_colors_note)
                QCOMPARE(l->styleSheet(), QString("color: %1;").arg(fg));
        QCOMPARE(d.theme_combo->styleSheet(),
                 QString("QComboBox { background-color: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                         "padding: 6px; }\nQComboBox::drop-down { border: none; }").arg(bg, fg, border));
        QCOMPARE(d.editor_bg_btn->styleSheet(), default_button_style(dark));
        QCOMPARE(d.btn_reset->styleSheet(),
                 QString("QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                         "padding: 8px; margin-top: 10px; }\nQPushButton:hover { background-color: %4; }")
                     .arg(bg, fg, border, hover));
        // The import and export buttons look the same in both groups, so this text has no
        // placeholders.
        const QString file_style = "QPushButton { background-color: #52525b; color: white; border: none; "
                                   "padding: 6px 12px; border-radius: 4px; }\nQPushButton:hover { background-color: #71717a; }";
        QCOMPARE(d.btn_import->styleSheet(), file_style);
        QCOMPARE(d.btn_export->styleSheet(), file_style);
    }

    // The slot column is a name to be invoked at run time, and index is the colour's place among
    // the four buttons. The unset column is the colour the picker starts with when none is chosen:
    // black for text, white for the backgrounds.
    void pickers_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("unset");
        QTest::newRow("editor") << "pick_editor_bg" << 0 << "Seleccionar Fondo del Editor" << "#ffffff";
        QTest::newRow("sidebar") << "pick_sidebar_bg" << 1 << "Seleccionar Fondo de la Barra Lateral" << "#ffffff";
        QTest::newRow("text") << "pick_text_color" << 2 << "Seleccionar Color de Texto" << "#000000";
        QTest::newRow("global") << "pick_global_bg" << 3 << "Seleccionar Color Global" << "#ffffff";
    }

    // Each picker opens with its title and the current colour (or its default); a cancelled
    // picker changes nothing; a chosen colour is stored as QColor::name() gives it.
    void pickers()
    {
        QFETCH(QString, slot);
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(QString, unset);
        Vault v;
        ConfigManager config(v.dir.path());
        ThemeSettingsDialog d(&config);
        QList<QPair<QString, QString>> asked;
        QColor answer;
        // The three hooks are, in order, the colour picker, the one for the file to export to and
        // the one for the file to import. This one captures answer by reference, so assigning to
        // it below changes what the next call returns.
        ThemeSettingsDialog::set_pickers({[&](QWidget *parent, const QColor &initial, const QString &t) {
                                              asked.append({t, initial.name()});
                                              // QCOMPARE leaves a function with a plain return,
                                              // which a lambda returning a QColor can't have. A
                                              // wrong parent is noted as an extra entry instead,
                                              // and the comparison of the whole list fails on it.
                                              if (parent != &d)
                                                  asked.append({QString("wrong parent"), QString()});
                                              return answer;
                                          },
                                          {}, {}});
        // A default-constructed QColor is invalid, which is how a cancelled picker reports itself.
        answer = QColor(); // cancelled
        // Calls the slot by name and returns false if there is none that takes no arguments, so
        // renaming a slot fails here and not when compiling.
        QVERIFY(QMetaObject::invokeMethod(&d, slot.toLatin1().constData()));
        QCOMPARE(dialog_values(d).at(index + 1), QString());
        QCOMPARE(button_texts(d).at(index), "Por Defecto");

        answer = QColor("#12AB34");
        QVERIFY(QMetaObject::invokeMethod(&d, slot.toLatin1().constData()));
        QCOMPARE(dialog_values(d).at(index + 1), "#12ab34");
        QCOMPARE(button_texts(d).at(index), "#12ab34");

        answer = QColor(Qt::red);
        QVERIFY(QMetaObject::invokeMethod(&d, slot.toLatin1().constData()));
        // The second call still gets the default because the first was cancelled. The third gets
        // the colour chosen in the second, in the lower case that QColor::name() writes.
        QCOMPARE(asked, (QList<QPair<QString, QString>>{{title, unset}, {title, unset}, {title, "#12ab34"}}));
        QCOMPARE(dialog_values(d).at(index + 1), "#ff0000");
        QCOMPARE(app_values(), QStringList(5, "<unset>")); // nothing stored yet
        QVERIFY(!QFile::exists(v.file("config.json")));
    }

    void reset_then_save_stores_defaults_in_both_stores()
    {
        Vault v;
        v.write("config.json", "{\"last_opened_note\": \"a.md\", \"theme\": \"Dracula\", \"theme_custom_editor_bg\": \"#111111\",\n"
"                          \"theme_custom_text_color\": \"#eeeeee\"}");
        ConfigManager config(v.dir.path());
        set_app("theme", "Dracula");
        set_app("theme_custom_editor_bg", "#111111");
        ThemeSettingsDialog d(&config);
        d.show();
        d.btn_reset->click();
        QCOMPARE(dialog_values(d), (QStringList{"Dark", "", "", "", ""}));
        QCOMPARE(button_texts(d), QStringList(4, "Por Defecto"));
        // The theme is the first value. It still reads "Dracula" although the dialog already shows
        // "Dark".
        QCOMPARE(app_values().first(), "Dracula"); // reset alone stores nothing

        QPushButton *save = nullptr;
        for (QPushButton *b : d.findChildren<QPushButton *>())
            if (b->text() == "Guardar y Aplicar")
                save = b;
        save->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The defaults are stored as empty strings and not removed; removed keys would read
        // "<unset>" here.
        QCOMPARE(app_values(), (QStringList{"Dark", "", "", "", ""}));
        // A new manager reads the file again, so the checks see what was written and not what the
        // first one holds in memory. The unrelated last_opened_note must survive the save.
        ConfigManager reread(v.dir.path());
        QCOMPARE(reread.get("last_opened_note").toString(), "a.md");
        // Compares QVariants and not strings, because an invalid QVariant would also turn into ""
        // with toString() and hide a missing value.
        for (int i = 0; i < theme_setting_keys().size(); ++i)
            QCOMPARE(reread.get(theme_setting_keys()[i]), QVariant(i == 0 ? QString("Dark") : QString("")));
    }

    void cancel_changes_neither_store()
    {
        Vault v;
        v.write("config.json", "{\"theme\": \"Dracula\"}");
        const QByteArray before = read_file(v.file("config.json"));
        ConfigManager config(v.dir.path());
        ThemeSettingsDialog d(&config);
        // Both a colour and the theme are changed before cancelling, so there are edits to be
        // dropped. Comparing the raw bytes of config.json would also notice a rewrite with equal
        // values.
        ThemeSettingsDialog::set_pickers({[](QWidget *, const QColor &, const QString &) { return QColor("#abcdef"); }, {}, {}});
        d.show();
        d.pick_editor_bg();
        d.theme_combo->setCurrentText("Light");
        for (QPushButton *b : d.findChildren<QPushButton *>())
            if (b->text() == "Cancelar")
                b->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(read_file(v.file("config.json")), before);
        QCOMPARE(app_values(), QStringList(5, "<unset>"));
    }

    // Import the reference file, export it again: the bytes must be the reference's exactly.
    void export_matches_the_golden_file()
    {
        Vault v;
        ConfigManager config(v.dir.path());
        ThemeSettingsDialog d(&config);
        const QString out = v.dir.path() + "/mi tema"; // no extension: written exactly as named
        QStringList asked;
        ThemeSettingsDialog::set_pickers({{},
                                          [&](QWidget *, const QString &caption, const QString &dir, const QString &filter) {
                                              asked << caption << dir << filter;
                                              return out;
                                          },
                                          [&](QWidget *, const QString &caption, const QString &dir, const QString &filter) {
                                              asked << caption << dir << filter;
                                              return golden;
                                          }});
        d.import_theme();
        // The file's values arrive as written, "red" included; the export depends on that to give
        // the same bytes.
        QCOMPARE(dialog_values(d), (QStringList{"Dracula", "#1e1e2e", "", "red", "#fafafa"}));
        d.export_theme();
        // Import runs first, so its three strings lead. Both pickers get an empty start directory
        // and the same filter.
        QCOMPARE(asked, (QStringList{"Importar Tema", "", "Archivos JSON (*.json)", "Exportar Tema", "", "Archivos JSON (*.json)"}));
        QCOMPARE(read_file(out), read_file(golden));
        QVERIFY(!QFile::exists(out + ".json"));
        QVERIFY(!QFile::exists(v.file("config.json"))); // neither export nor import stores anything
    }

    void theme_file_is_pure_ascii()
    {
        ThemeValues values;
        values.theme = QString::fromUtf8("Tema é ☃ 𝄞");
        QCOMPARE(theme_file_bytes(values),
                 QByteArray("{\n    \"theme\": \"Tema \\u00e9 \\u2603 \\ud834\\udd1e\",\n"
                            "    \"theme_custom_editor_bg\": \"\",\n    \"theme_custom_sidebar_bg\": \"\",\n"
                            "    \"theme_custom_text_color\": \"\",\n    \"theme_custom_global_bg\": \"\"\n}"));
    }

    void failed_export_is_printed_and_shown()
    {
        Vault v;
        ConfigManager config(v.dir.path());
        ThemeSettingsDialog d(&config);
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::accept(); });
        ThemeSettingsDialog::set_pickers({{}, [](QWidget *, const QString &, const QString &, const QString &) {
                                              // The directory doesn't exist and none can be made
                                              // under /proc, so opening the file fails whatever
                                              // rights the test runs with.
                                              return QString("/proc/no-such-dir/tema.json");
                                          }, {}});
        DiagCapture diag;
        d.show();
        d.export_theme();
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY2(diag.lines().first().startsWith("Error exporting theme: "), qPrintable(diag.lines().first()));
        QCOMPARE(ModernDialog::test_shown().size(), 1);
        QCOMPARE(ModernDialog::test_shown().first().kind, DialogKind::Alert);
        QCOMPARE(ModernDialog::test_shown().first().title, "Error");
        // The alert shows the same message as the printed line without its prefix, so the two
        // can't drift apart.
        QCOMPARE("Error exporting theme: " + ModernDialog::test_shown().first().message, diag.lines().first());
        // A failed export leaves the dialog open, and answering the alert with accept must not
        // count as accepting the dialog.
        QVERIFY(d.isVisible());
        QVERIFY(d.result() != QDialog::Accepted);
    }

    // A missing key and a bad value end differently. A missing key takes its default, so #111111
    // is cleared in the first row; a value that is present but unusable leaves the current one in
    // place. An unknown theme name also keeps the selection, but prints nothing.
    void import_applies_values_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("lines");
        // Every row starts from Dracula with an editor colour #111111 and a text colour #eeeeee.
        QTest::newRow("missing keys take the defaults")
            << QByteArray("{\"theme_custom_sidebar_bg\": \"#222222\"}") << QStringList{"Dark", "", "#222222", "", ""}
            << QStringList{};
        QTest::newRow("unknown theme keeps the selection, other keys ignored")
            << QByteArray("{\"theme\": \"Solarized\", \"theme_custom_editor_bg\": \"#333333\", \"font\": \"Comic\"}")
            << QStringList{"Dracula", "#333333", "", "", ""} << QStringList{};
        QTest::newRow("valid colours kept as written")
            << QByteArray("{\"theme\": \"Light\", \"theme_custom_editor_bg\": \"Navy\", \"theme_custom_text_color\": \"#ABC\",\n"
"                             \"theme_custom_global_bg\": \"\"}")
            << QStringList{"Light", "Navy", "", "#ABC", ""} << QStringList{};
        // "#12" fails because a hex colour needs at least three digits. The sidebar key is missing
        // from the file, so it becomes empty and prints no line, unlike the two bad values.
        QTest::newRow("a colour that is not one is ignored")
            << QByteArray("{\"theme\": \"Dark\", \"theme_custom_editor_bg\": \"#fff; } QWidget { background: red; } QPushButton {\",\n"
"                             \"theme_custom_text_color\": \"#12\"}")
            << QStringList{"Dark", "#111111", "", "#eeeeee", ""}
            << QStringList{"Error importing theme: theme_custom_editor_bg: " + injection,
                           "Error importing theme: theme_custom_text_color: #12"};
        // The theme stays "Dracula" and doesn't become "Dark", since the key is there but has the
        // wrong type. Null counts as present too. Each value is printed as JSON, hence the
        // brackets and quotes around "#fff".
        QTest::newRow("values that are not strings are ignored")
            << QByteArray("{\"theme\": 5, \"theme_custom_editor_bg\": null, \"theme_custom_sidebar_bg\": [\"#fff\"],\n"
"                             \"theme_custom_text_color\": 255}")
            << QStringList{"Dracula", "#111111", "", "#eeeeee", ""}
            << QStringList{"Error importing theme: theme: 5", "Error importing theme: theme_custom_editor_bg: null",
                           "Error importing theme: theme_custom_sidebar_bg: [\"#fff\"]",
                           "Error importing theme: theme_custom_text_color: 255"};
    }

    void import_applies_values()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, values);
        QFETCH(QStringList, lines);
        Vault v;
        v.write("config.json", "{\"theme\": \"Dracula\", \"theme_custom_editor_bg\": \"#111111\", \"theme_custom_text_color\": \"#eeeeee\"}");
        const QByteArray config_before = read_file(v.file("config.json"));
        v.write("t.json", file);
        ConfigManager config(v.dir.path());
        ThemeSettingsDialog d(&config);
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::accept(); });
        ThemeSettingsDialog::set_pickers(
            {{}, {}, [&](QWidget *, const QString &, const QString &, const QString &) { return v.dir.path() + "/t.json"; }});
        DiagCapture diag;
        d.import_theme();
        QCOMPARE(dialog_values(d), values);
        QCOMPARE(diag.lines(), lines);
        QCOMPARE(ModernDialog::test_shown().size(), 0); // an ignored value is no failed import
        // Works out the button texts from the expected values: index i + 1 skips the theme, and an
        // empty colour reads "Por Defecto". The first row gives "Por Defecto", "#222222", "Por
        // Defecto", "Por Defecto".
        QStringList shown;
        for (int i = 0; i < 4; ++i)
            shown << (values[i + 1].isEmpty() ? QString("Por Defecto") : values[i + 1]);
        QCOMPARE(button_texts(d), shown);
        QCOMPARE(read_file(v.file("config.json")), config_before);
    }

    void failed_import_is_printed_and_shown_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        // QByteArray("") is empty but not null, so this file gets written. The "missing file" row
        // uses a null QByteArray(), and the test then writes no file.
        QTest::newRow("empty file") << QByteArray("") << "syntax error";
        QTest::newRow("not JSON") << QByteArray("theme = Dark") << "syntax error";
        QTest::newRow("a JSON array") << QByteArray("[\"Dark\"]") << "el archivo no contiene un objeto JSON";
        QTest::newRow("a JSON string") << QByteArray("\"Dark\"") << "el archivo no contiene un objeto JSON";
        QTest::newRow("missing file") << QByteArray() << "No such file or directory";
        // About 200,000 bytes, well under the size limit, so the depth limit has to be what stops
        // it. The valid "Light" in front must not be applied either.
        QTest::newRow("100,000 nested arrays")
            << "{\"theme\": \"Light\", \"x\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"
            << "nested deeper than 32 levels";
        // The padding alone is 1 << 20 = 1,048,576 bytes, exactly 1 MiB; the 29 bytes of JSON
        // around it push the file over the limit.
        QTest::newRow("over 1 MiB") << "{\"theme\": \"Light\", \"pad\": \"" + QByteArray(1 << 20, ' ') + "\"}"
                                    << "larger than 1 MiB";
    }

    void failed_import_is_printed_and_shown()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        Vault v;
        v.write("config.json", "{\"theme\": \"Dracula\", \"theme_custom_editor_bg\": \"#111111\"}");
        const QString path = v.dir.path() + "/t.json";
        if (!file.isNull())
            v.write("t.json", file);
        ConfigManager config(v.dir.path());
        ThemeSettingsDialog d(&config);
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::accept(); });
        ThemeSettingsDialog::set_pickers({{}, {}, [&](QWidget *, const QString &, const QString &, const QString &) { return path; }});
        DiagCapture diag;
        d.import_theme();
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY2(diag.lines().first().startsWith("Error importing theme: "), qPrintable(diag.lines().first()));
        QVERIFY2(diag.lines().first().contains(error), qPrintable(diag.lines().first()));
        QCOMPARE(ModernDialog::test_shown().size(), 1);
        QCOMPARE(ModernDialog::test_shown().first().kind, DialogKind::Alert);
        QCOMPARE(ModernDialog::test_shown().first().title, "Error");
        QCOMPARE("Error importing theme: " + ModernDialog::test_shown().first().message, diag.lines().first());
        // A failed import is all or nothing: the values preset from config.json are still there,
        // even in rows whose file names a valid theme.
        QCOMPARE(dialog_values(d), (QStringList{"Dracula", "#111111", "", "", ""}));
    }

    void cancelled_file_pickers_do_nothing()
    {
        Vault v;
        ConfigManager config(v.dir.path());
        ThemeSettingsDialog d(&config);
        // An empty path is what a cancelled file picker returns. It must lead neither to an error
        // line nor to an alert.
        auto none = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
        ThemeSettingsDialog::set_pickers({{}, none, none});
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::accept(); });
        DiagCapture diag;
        d.export_theme();
        d.import_theme();
        QCOMPARE(diag.lines(), QStringList());
        QCOMPARE(ModernDialog::test_shown().size(), 0);
        // The vault began without files, so an empty list shows that neither an export nor a
        // config.json was written.
        QCOMPARE(QDir(v.dir.path()).entryList(QDir::Files), QStringList());
    }

    void show_dialog_without_a_vault_configuration()
    {
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::accept(); });
        DiagCapture diag;
        // Without a configuration the call prints its error and returns false before a dialog is
        // shown, so the responder is not asked.
        QCOMPARE(ThemeSettingsDialog::show_dialog(nullptr, nullptr), false);
        QCOMPARE(diag.lines(), QStringList{"Error: Parent does not have config_manager"});
        QCOMPARE(ModernDialog::test_shown().size(), 0);
    }

    void show_dialog_answers_whether_saved()
    {
        Vault v;
        ConfigManager config(v.dir.path());
        QWidget parent;
        // The request carries the dialog itself, so the responder can play the user: it changes
        // the combo first and then gives the answer that ends the dialog.
        ModernDialog::set_test_responder([&](const DialogRequest &r) {
            auto *d = qobject_cast<ThemeSettingsDialog *>(r.dialog);
            if (d->parentWidget() != &parent)
                return DialogAnswer::reject();
            d->theme_combo->setCurrentText("AnuPpuccin");
            return DialogAnswer::reject();
        });
        QCOMPARE(ThemeSettingsDialog::show_dialog(&parent, &config), false);
        QCOMPARE(ModernDialog::test_shown().first().title, "Configuración de Tema");
        QCOMPARE(app_values(), QStringList(5, "<unset>"));

        ModernDialog::set_test_responder([&](const DialogRequest &r) {
            qobject_cast<ThemeSettingsDialog *>(r.dialog)->theme_combo->setCurrentText("AnuPpuccin");
            return DialogAnswer::accept();
        });
        // The same change, now accepted, returns true and reaches both stores; the rejected run
        // before it left the settings unset.
        QCOMPARE(ThemeSettingsDialog::show_dialog(&parent, &config), true);
        QCOMPARE(app_values(), (QStringList{"AnuPpuccin", "", "", "", ""}));
        QCOMPARE(ConfigManager(v.dir.path()).get("theme").toString(), "AnuPpuccin");
    }

    // What the main window uses when it reads custom colours back from the settings.
    void custom_colours_from_the_settings_are_checked()
    {
        set_app("theme_custom_sidebar_bg", injection);
        set_app("theme_custom_text_color", "#C0FFEE");
        DiagCapture diag;
        // Text that is no colour comes back as an empty string with a warning, a valid one keeps
        // its upper case, and an unset key is empty without a line. The single expected line
        // proves the last two silent.
        QCOMPARE(app_custom_color(app_settings::theme_custom_sidebar_bg), QString());
        QCOMPARE(app_custom_color(app_settings::theme_custom_text_color), "#C0FFEE");
        QCOMPARE(app_custom_color(app_settings::theme_custom_global_bg), QString());
        QCOMPARE(diag.lines(), QStringList{"WARNING: ignored invalid colour theme_custom_sidebar_bg: " + injection});
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class definition it refers to.
TANDU_TEST_MAIN(TestThemeSettingsDialog)
#include "test_theme_settings_dialog.moc"
