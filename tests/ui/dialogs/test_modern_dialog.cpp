/*
 * Checks the ModernDialog family in two ways: by running the real modal entry points and by
 * replacing them with a test responder. For the real runs, when_modal() queues an action before
 * the blocking call, and the action then clicks or types from inside the dialog's own event loop.
 * With a responder installed, the call is answered from a DialogRequest, and test_shown() keeps
 * the requests for later checks. Colours are read from rendered pixels where possible, after the
 * theme has been written to QSettings and the window is exposed. The last tests check button
 * placement across several dialogs and the callbacks of add_button().
 */
#include "test_support.h"
#include "vault_fixture.h"

#include "app/storage/config_manager.h"
#include "app/themes/style.h"
#include "app/ui/dialogs/backup_dialog.h"
#include "app/ui/dialogs/create_vault_dialog.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/dialogs/options_dialog.h"
#include "app/ui/dialogs/theme_settings_dialog.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Runs `act` on the modal dialog once exec has shown it, so the entry points run for real.
void when_modal(std::function<void(QDialog *)> act, int tries = 200)
{
    // Must be called before the blocking entry point, since the timer fires inside the loop which
    // that call starts. A dialog may already be the active modal widget before it is visible,
    // hence both conditions. With tries = 200 there are 201 checks 5 ms apart, about one second,
    // and then it gives up quietly.
    QTimer::singleShot(5, [act, tries] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible())
            act(dialog);
        else if (tries > 0)
            when_modal(act, tries - 1);
    });
}

// Returns the first exact match or null. Most callers click the result directly, so the label must
// exist in that dialog; the button placement test checks for null first.
QPushButton *button_with_text(QDialog *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// grab() renders the widget with its children into an image, so `at` is in the widget's own
// coordinates and other windows on the screen do not matter.
QColor pixel(QWidget *w, QPoint at)
{
    return w->grab().toImage().pixelColor(at);
}

// Extremes of lightness over a widget's pixels: the text is the odd one out on a plain background.
std::pair<int, int> lightness_range(QWidget *w)
{
    const QImage img = w->grab().toImage();
    // The starting values are reversed so that the first pixel replaces both. A plain white button
    // with black text gives about {0, 255}, while an image without pixels would give {255, 0}.
    int lo = 255, hi = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int l = img.pixelColor(x, y).lightness();
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
    return {lo, hi};
}

// Null removes the key, which is how the "unset" rows and cleanup() get the default; any other
// string is stored as it is.
void set_theme(const QString &theme)
{
    QSettings s;
    if (theme.isNull())
        s.remove("theme");
    else
        s.setValue("theme", theme);
}

using DialogFactory = std::function<QDialog *(const QString &vault)>;

} // namespace

// Lets a factory travel through a test data column. The alias has to be visible here, and the
// macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(DialogFactory)

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function and each data row. The responder and the theme are shared by
    // the whole process, so a leftover responder would answer the dialogs that when_modal() is
    // meant to drive.
    void cleanup()
    {
        ModernDialog::set_test_responder({});
        set_theme(QString());
    }

    void card_follows_the_theme_setting_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("title_colour");
        QTest::addColumn<int>("shadow_alpha");
        QTest::newRow("unset means Dark") << QString() << "#18181b" << "#e4e4e7" << 100;
        QTest::newRow("Dark") << "Dark" << "#18181b" << "#e4e4e7" << 100;
        QTest::newRow("Dracula") << "Dracula" << "#18181b" << "#e4e4e7" << 100;
        QTest::newRow("AnuPpuccin") << "AnuPpuccin" << "#18181b" << "#e4e4e7" << 100;
        QTest::newRow("Midnight Gold is a dark card") << "Midnight Gold" << "#18181b" << "#e4e4e7" << 100;
        QTest::newRow("Light") << "Light" << "#ffffff" << "#18181b" << 40;
        // A name that is not recognised gets the light card, unlike a missing setting, which gets
        // the dark one.
        QTest::newRow("unknown name is light") << "Sepia" << "#ffffff" << "#18181b" << 40;
    }
    void card_follows_the_theme_setting()
    {
        QFETCH(QString, theme);
        QFETCH(QString, background);
        QFETCH(QString, title_colour);
        QFETCH(int, shadow_alpha);
        // Has to come before the constructor, because current_theme is compared on the finished
        // dialog.
        set_theme(theme);
        ModernInfo dialog("Título", "Mensaje");
        QCOMPARE(dialog.current_theme, theme.isNull() ? QString("Dark") : theme);
        // ModernInfo has a static show() taking parent, title and message, which hides the
        // inherited one. The qualified call shows the window without blocking, so the checks below
        // can run.
        dialog.QWidget::show();
        // Pixels are sampled next at positions taken from the container's width, so the window
        // must have its final layout first.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Inside the card's padding, away from the rounded corners and the border.
        QCOMPARE(pixel(dialog.container, {dialog.container->width() / 2, 8}).name(), background);
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(dialog.container->graphicsEffect());
        QVERIFY(shadow);
        // The shadow is black in both groups and only its alpha changes: 100 under the dark card,
        // 40 under the light one.
        QCOMPARE(shadow->color(), QColor(0, 0, 0, shadow_alpha));
        QCOMPARE(shadow->blurRadius(), 24.0);
        QCOMPARE(shadow->offset(), QPointF(0, 8));
        QVERIFY(dialog.title_label->styleSheet().contains("color: " + title_colour));
        QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    }

    void buttons_follow_their_own_grouping_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("background");
        QTest::addColumn<bool>("dark_text");
        QTest::newRow("dark primary") << "Dark" << "primary" << "#3b82f6" << false;
        QTest::newRow("dark danger") << "Dracula" << "danger" << "#ef4444" << false;
        QTest::newRow("dark normal") << "AnuPpuccin" << "normal" << "#27272a" << false;
        QTest::newRow("light primary") << "Light" << "primary" << "#2563eb" << false;
        QTest::newRow("light danger") << "Light" << "danger" << "#dc2626" << false;
        QTest::newRow("light normal") << "Light" << "normal" << "#ffffff" << true;
        // Buttons are grouped differently from cards: Midnight Gold has a dark card (#18181b) but
        // takes the light button colours. Merging the two groupings would break this row or the
        // card test.
        QTest::newRow("Midnight Gold normal is light") << "Midnight Gold" << "normal" << "#ffffff" << true;
        QTest::newRow("Midnight Gold primary is light") << "Midnight Gold" << "primary" << "#2563eb" << false;
        // A role that is not known gives the same look as "normal" and does not fail.
        QTest::newRow("unknown role is normal") << "Dark" << "weird" << "#27272a" << false;
    }
    void buttons_follow_their_own_grouping()
    {
        QFETCH(QString, theme);
        QFETCH(QString, role);
        QFETCH(QString, background);
        QFETCH(bool, dark_text);
        set_theme(theme);
        ModernDialog dialog("T", "M");
        QPushButton *button = dialog.add_button("Botón de prueba", role);
        dialog.QWidget::show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        // Six pixels from the left edge at mid-height lies inside the button's padding, clear of
        // the centred label, so the sample is background and not text.
        QCOMPARE(pixel(button, {6, button->height() / 2}).name(), background);
        // The text colour is judged by the extreme that the background cannot reach. #3b82f6 has a
        // lightness of about (246 + 59) / 2 = 152, so a maximum above 200 has to come from light
        // text. On white the maximum says nothing, so a minimum below 80 is required there.
        const auto [lo, hi] = lightness_range(button);
        if (dark_text)
            QVERIFY2(lo < 80, qPrintable(QString::number(lo)));
        else
            QVERIFY2(hi > 200, qPrintable(QString::number(hi)));
    }

    void list_selection_colour_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("selected");
        QTest::newRow("dark") << "Dark" << "#3b82f6";
        // The selection uses the button grouping, so Midnight Gold gets the light primary blue
        // although its card is dark.
        QTest::newRow("Midnight Gold") << "Midnight Gold" << "#2563eb";
        QTest::newRow("light") << "Light" << "#2563eb";
    }
    void list_selection_colour()
    {
        QFETCH(QString, theme);
        QFETCH(QString, selected);
        set_theme(theme);
        // Index 0 preselects the first row, so no click is needed before its colour is sampled.
        ModernSelection dialog("Elegir", "Uno:", {"uno", "dos"}, 0);
        dialog.QWidget::show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListWidget *list = dialog.list_widget;
        // visualItemRect() answers in viewport coordinates while the grab is taken of the whole
        // list, so the point has to be mapped from one to the other.
        const QRect r = list->visualItemRect(list->item(0));
        // Left edge of the selected row, past the rounded corner and before the text.
        const QPoint at = list->viewport()->mapTo(list, QPoint(r.left() + 4, r.center().y()));
        QCOMPARE(pixel(list, at).name(), selected);
    }

    void input_style_sets_no_colours()
    {
        for (const QString theme : {"Dark", "Light", "Midnight Gold"}) {
            const QString css = input_style(theme);
            QVERIFY(css.contains("border-radius: 10px"));
            // Searching for the bare word also rules out background-color and border-color. The
            // fields therefore take their colours from elsewhere, and the next check demands the
            // same string for all three themes.
            QVERIFY(!css.contains("color"));
            QCOMPARE(css, input_style("Dark"));
        }
    }

    void labels_only_when_given()
    {
        // An empty text means that no label is created at all, so the pointer is null; code that
        // uses these labels has to test for that.
        ModernDialog no_title("", "Solo mensaje");
        QVERIFY(!no_title.title_label);
        QVERIFY(no_title.msg_label);
        ModernDialog no_message("Solo título", "");
        QVERIFY(no_message.title_label);
        QVERIFY(!no_message.msg_label);
        QVERIFY(no_message.msg_label == nullptr);
    }

    void field_and_list_sit_between_label_and_buttons()
    {
        ModernInput input("Título", "Etiqueta", "x");
        // indexOf() gives -1 for something that is not in the layout, so these checks prove
        // presence as well as order.
        QCOMPARE(input.content_layout->indexOf(input.title_label), 0);
        QCOMPARE(input.content_layout->indexOf(input.msg_label), 1);
        QCOMPARE(input.content_layout->indexOf(input.input_field), 2);
        QCOMPARE(input.content_layout->indexOf(input.button_layout), 3);
        // Without a title the field still stands above the buttons.
        ModernSelection list("", "Etiqueta", {"a"}, 0);
        // Leaving out the title shifts the indices, so the position is measured from the button
        // row: the list must come directly before it.
        QCOMPARE(list.content_layout->indexOf(list.list_widget),
                 list.content_layout->indexOf(list.button_layout) - 1);
    }

    void user_texts_are_plain_text()
    {
        // With automatic format detection these strings would be taken as rich text, and the image
        // tag could make the label load a local file. Plain text shows the tags literally.
        ModernAlert dialog("<b>x</b>", "<img src=\"file:///etc/passwd\"> y <i>más</i>");
        QCOMPARE(dialog.title_label->textFormat(), Qt::PlainText);
        QCOMPARE(dialog.msg_label->textFormat(), Qt::PlainText);
        QCOMPARE(dialog.title_label->text(), QString("<b>x</b>"));
    }

    void confirm_answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        // "escape" and "return" stand for key presses; other values in this column are the label
        // of the button to click.
        QTest::newRow("yes button") << "Borrar" << true;
        QTest::newRow("no button") << "Conservar" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("return presses yes") << "return" << true;
    }
    void confirm_answers()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        QStringList buttons;
        // The action captures `buttons` by reference, which works because it runs while show()
        // below is still blocking, so the variable is alive. The texts are collected first because
        // the click or key press ends the dialog.
        when_modal([how, &buttons](QDialog *d) {
            for (QPushButton *b : d->findChildren<QPushButton *>())
                buttons << b->text();
            // The keys go to the dialog and not to a button, so this covers QDialog's own
            // handling: Escape rejects, and Return presses the default button, here the confirming
            // one.
            if (how == "escape")
                QTest::keyClick(d, Qt::Key_Escape);
            else if (how == "return")
                QTest::keyClick(d, Qt::Key_Return);
            else
                button_with_text(d, how)->click();
        });
        QCOMPARE(ModernConfirm::show(nullptr, "¿Seguro?", "Se borrará.", "Borrar", "Conservar"), answer);
        QCOMPARE(buttons, (QStringList{"Conservar", "Borrar"}));
    }

    void choice_answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::newRow("first button") << "Guardar como…" << 0;
        QTest::newRow("middle button") << "Salir sin guardar" << 1;
        QTest::newRow("last button") << "Cancelar" << 2;
        // Closing without a choice gives -1, so it cannot be confused with the last button, whose
        // index is 2 even though it reads "Cancelar".
        QTest::newRow("escape") << "escape" << -1;
    }
    void choice_answers()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        QStringList buttons;
        when_modal([how, &buttons](QDialog *d) {
            for (QPushButton *b : d->findChildren<QPushButton *>())
                buttons << b->text();
            if (how == "escape")
                QTest::keyClick(d, Qt::Key_Escape);
            else
                button_with_text(d, how)->click();
        });
        const int chosen = ModernChoice::choose(nullptr, "No se pudo guardar", "¿Qué hacemos?",
                                                {{"Guardar como…", "primary"}, {"Salir sin guardar", "danger"}, {"Cancelar"}});
        QCOMPARE(chosen, answer);
        QCOMPARE(buttons, (QStringList{"Guardar como…", "Salir sin guardar", "Cancelar"}));

        // The test responder answers by the button's index, and sees the buttons in order.
        ModernDialog::set_test_responder([&](const DialogRequest &) {
            // Feeds the expected result back as the answer: -1 becomes a rejection, and 1 becomes
            // accept_row(1), which choose() must return as 1.
            return answer < 0 ? DialogAnswer::reject() : DialogAnswer::accept_row(answer);
        });
        QCOMPARE(ModernChoice::choose(nullptr, "T", "M", {{"a"}, {"b"}, {"c"}}), answer);
        QCOMPARE(ModernDialog::test_shown().first().kind, DialogKind::Choice);
        QCOMPARE(ModernDialog::test_shown().first().buttons, (QStringList{"a", "b", "c"}));
    }

    void confirm_default_texts()
    {
        QStringList buttons;
        ModernDialog::set_test_responder([&](const DialogRequest &r) {
            buttons = r.buttons;
            return DialogAnswer::reject();
        });
        // Only title and message are passed, so the button texts seen by the responder are the
        // defaults, and the rejection has to come back as false.
        QCOMPARE(ModernConfirm::show(nullptr, "T", "M"), false);
        QCOMPARE(buttons, (QStringList{"Cancelar", "Sí"}));
    }

    void input_returns_text_as_typed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        // The text is returned untrimmed, so a caller that needs a clean name has to trim it.
        QTest::newRow("return keeps blanks") << "  Plan  " << "return" << "  Plan  " << true;
        QTest::newRow("accept button") << "Plan" << "Aceptar" << "Plan" << true;
        // Cancelling gives an empty string with false. An empty text alone does not tell the two
        // cases apart; the flag does.
        QTest::newRow("cancel drops text") << "Plan" << "Cancelar" << "" << false;
        QTest::newRow("escape drops text") << "Plan" << "escape" << "" << false;
    }
    void input_returns_text_as_typed()
    {
        QFETCH(QString, typed);
        QFETCH(QString, finish);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        bool field_had_focus = false;
        when_modal([&](QDialog *d) {
            auto *field = d->findChild<QLineEdit *>();
            // Stored in a variable and checked after the call, because the dialog is finished by
            // then and a QVERIFY in here would only return from the lambda.
            field_had_focus = d->focusWidget() == field;
            // The field starts with "inicial"; selecting it all makes the typed keys replace that
            // text and not add to it.
            field->selectAll();
            QTest::keyClicks(field, typed);
            if (finish == "return")
                QTest::keyClick(field, Qt::Key_Return);
            else if (finish == "escape")
                QTest::keyClick(field, Qt::Key_Escape);
            else
                button_with_text(d, finish)->click();
        });
        const auto [got, accepted] = ModernInput::get_text(nullptr, "Nueva", "Nombre:", "inicial");
        QCOMPARE(got, text);
        QCOMPARE(accepted, ok);
        QVERIFY(field_had_focus);
    }

    void selection_answers_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("ok");
        QTest::newRow("preset row") << 1 << "Seleccionar" << "dos" << true;
        // An index outside the list selects no row. Pressing the accept button then still yields
        // false and no item, so callers need not check for an accepted but empty choice.
        QTest::newRow("index out of range") << 5 << "Seleccionar" << "" << false;
        QTest::newRow("negative index") << -1 << "Seleccionar" << "" << false;
        QTest::newRow("double click") << 0 << "double" << "dos" << true;
        QTest::newRow("cancel") << 0 << "Cancelar" << "" << false;
    }
    void selection_answers()
    {
        QFETCH(int, current);
        QFETCH(QString, action);
        QFETCH(QString, item);
        QFETCH(bool, ok);
        // -2 is neither a row nor Qt's -1 for "no current row", so the last check also fails if
        // the action never ran.
        int current_when_shown = -2;
        when_modal([&](QDialog *d) {
            auto *list = d->findChild<QListWidget *>();
            current_when_shown = list->currentRow();
            if (action == "double") {
                // Row 1 is used while row 0 is preset, so getting "dos" shows that the double
                // click both moved the selection and accepted it.
                const QRect r = list->visualItemRect(list->item(1));
                // Item views take a double click only on the row the preceding press hit.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
            } else {
                button_with_text(d, action)->click();
            }
        });
        const auto [got, accepted] =
            ModernSelection::get_item(nullptr, "Elegir", "Opción:", {"uno", "dos"}, current);
        QCOMPARE(accepted, ok);
        QCOMPARE(got.has_value(), ok);
        // The optional is read only when a value is expected; the check above has already
        // confirmed that it holds one.
        if (ok)
            QCOMPARE(*got, item);
        // Two items make 0 and 1 the valid rows: current = 1 stays 1, while 5 and -1 both have to
        // show as -1.
        QCOMPARE(current_when_shown, current >= 0 && current < 2 ? current : -1);
    }

    void test_responder_sees_and_answers()
    {
        bool always_had_dialog = true;
        // One responder serves five calls and picks its answer by kind. The flag gathers the
        // result over the calls, since a check inside the lambda could not stop the test.
        ModernDialog::set_test_responder([&](const DialogRequest &r) {
            always_had_dialog = always_had_dialog && r.dialog;
            switch (r.kind) {
            case DialogKind::Input:
                // Builds the answer from the request, so the preset "abc" must come back as
                // "abc!", which proves that the text travels both ways.
                return DialogAnswer::accept_text(r.text + "!");
            case DialogKind::Selection:
                // With two items this is row 1, so get_item() has to translate it into "b"
                // although row 0 was preset.
                return DialogAnswer::accept_row(r.items.size() - 1);
            default:
                return DialogAnswer::accept();
            }
        });
        ModernInfo::show(nullptr, "Hecho", "Listo.");
        ModernAlert::show(nullptr, "Error", "Falló.");
        QCOMPARE(ModernConfirm::show(nullptr, "¿Sí?", "Pregunta"), true);
        QCOMPARE(ModernInput::get_text(nullptr, "Nombre", "Escriba:", "abc"),
                 (std::pair<QString, bool>{"abc!", true}));
        const auto [item, ok] = ModernSelection::get_item(nullptr, "Lista", "Elija:", {"a", "b"}, 0);
        QCOMPARE(item, std::optional<QString>("b"));
        QVERIFY(ok);

        QVERIFY(always_had_dialog);
        // The requests are kept in call order, so the indices below match the five calls above:
        // info, alert, confirm, input, selection.
        const QList<DialogRequest> shown = ModernDialog::test_shown();
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown[0].kind, DialogKind::Info);
        QCOMPARE(shown[0].buttons, QStringList{"Aceptar"});
        QCOMPARE(shown[1].kind, DialogKind::Alert);
        QCOMPARE(shown[1].title, QString("Error"));
        QCOMPARE(shown[1].message, QString("Falló."));
        QCOMPARE(shown[1].buttons, QStringList{"Cerrar"});
        QCOMPARE(shown[2].kind, DialogKind::Confirm);
        QCOMPARE(shown[3].kind, DialogKind::Input);
        QCOMPARE(shown[3].text, QString("abc"));
        QCOMPARE(shown[3].message, QString("Escriba:"));
        QCOMPARE(shown[4].kind, DialogKind::Selection);
        QCOMPARE(shown[4].items, (QStringList{"a", "b"}));
        QCOMPARE(shown[4].current, 0);
        // The dialog pointer is set while the responder runs but empty in the record read
        // afterwards, so widgets have to be examined inside the responder.
        QVERIFY(!shown[4].dialog);

        ModernDialog::set_test_responder({});
        // Removing the responder also empties the record, so requests that are still needed must
        // be copied out first, as `shown` was.
        QVERIFY(ModernDialog::test_shown().isEmpty());
    }

    // Every dialog ends with its buttons: one row below everything else, at the right edge, the
    // accepting button last (a dialog whose buttons sat under its title read upside down).
    void buttons_close_every_dialog_data()
    {
        QTest::addColumn<DialogFactory>("make");
        QTest::addColumn<QStringList>("buttons"); // left to right
        QTest::newRow("information") << DialogFactory([](const QString &) { return new ModernInfo("Listo", "Hecho."); })
                                     << QStringList{"Aceptar"};
        QTest::newRow("confirmation")
            << DialogFactory([](const QString &) { return new ModernConfirm("Borrar", "¿Seguro?", "Borrar", "Cancelar"); })
            << QStringList{"Cancelar", "Borrar"};
        QTest::newRow("text prompt") << DialogFactory([](const QString &) { return new ModernInput("Nombre", "Nombre:", "x"); })
                                     << QStringList{"Cancelar", "Aceptar"};
        QTest::newRow("choice")
            << DialogFactory([](const QString &) { return new ModernSelection("Elegir", "Carpeta:", {"a", "b"}, 0); })
            << QStringList{"Cancelar", "Seleccionar"};
        QTest::newRow("backup") << DialogFactory([](const QString &) { return new BackupDialog; })
                                << QStringList{"Cancelar", "Crear Copia de Seguridad"};
        QTest::newRow("theme settings") << DialogFactory([](const QString &vault) {
            auto *config = new ConfigManager(vault);
            auto *dialog = new ThemeSettingsDialog(config);
            // The factory can return only the dialog, so the config is tied to its lifetime.
            // destroyed is emitted from the QObject base destructor, after ThemeSettingsDialog's
            // own destructor has run, so the config is still alive there.
            QObject::connect(dialog, &QObject::destroyed, [config] { delete config; });
            return dialog;
        }) << QStringList{"Cancelar", "Guardar y Aplicar"};
        QTest::newRow("options") << DialogFactory([](const QString &vault) { return new OptionsDialog(nullptr, vault); })
                                 << QStringList{"Cancelar", "Guardar"};
        QTest::newRow("new vault") << DialogFactory([](const QString &) { return new CreateVaultDialog; })
                                   << QStringList{"Cancelar", "Crear Bóveda"};
    }
    void buttons_close_every_dialog()
    {
        QFETCH(DialogFactory, make);
        QFETCH(QStringList, buttons);
        // Declared before the dialog and so destroyed after it: the folder stays in place for as
        // long as a dialog built on it exists.
        vault_fixture::Vault vault;
        std::unique_ptr<QDialog> dialog(make(vault.dir.path()));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

        QList<QPushButton *> row;
        // The expected texts run from left to right, so `row` is in the order that the position
        // checks below rely on.
        for (const QString &text : buttons) {
            QPushButton *b = button_with_text(dialog.get(), text);
            QVERIFY2(b, qPrintable(text));
            row << b;
        }
        // Widgets can have different parents, so rectangles are compared only after being mapped
        // into the dialog's coordinates.
        const auto place = [&](QWidget *w) { return QRect(w->mapTo(dialog.get(), QPoint(0, 0)), w->size()); };
        const QRect first = place(row.first());
        for (int i = 1; i < row.size(); ++i) {
            QCOMPARE(place(row[i]).top(), first.top());
            // QRect::right() is left + width - 1, so the strict comparison accepts buttons that
            // touch but rejects any overlap.
            QVERIFY(place(row[i]).left() > place(row[i - 1]).right());
        }
        const QRect last = place(row.last());
        for (QWidget *w : dialog->findChildren<QWidget *>()) {
            // Skips hidden widgets, separate windows, the row itself and anything with a layout.
            // For a widget that is not a button the cast gives null, and `row` holds no null
            // because each entry was verified above.
            if (!w->isVisible() || w->isWindow() || row.contains(qobject_cast<QPushButton *>(w)) || w->layout() != nullptr)
                continue; // containers hold the buttons themselves
            const QRect r = place(w);
            // The lowest pixel row of each remaining widget must lie above the buttons; the
            // message names the class and object that broke the rule.
            QVERIFY2(r.bottom() < first.top(), qPrintable(w->metaObject()->className() + QString(" ") + w->objectName()));
            // Nothing may extend further right than the last button, which is what puts the
            // accepting button at the right edge.
            QVERIFY2(r.right() <= last.right(), qPrintable(w->metaObject()->className() + QString(" ") + w->objectName()));
        }
    }

    void button_callback_replaces_the_default_action()
    {
        ModernDialog dialog("T", "M");
        int calls = 0;
        // A callback takes the place of accepting the dialog: after the click it has run once and
        // the dialog is still open, so such a callback has to close the dialog itself if that is
        // wanted.
        QPushButton *b = dialog.add_button("Hacer", "primary", [&] { ++calls; });
        dialog.QWidget::show();
        b->click();
        QCOMPARE(calls, 1);
        QVERIFY(dialog.isVisible());
        // Without a callback the click accepts the dialog, even with the "danger" role: the role
        // affects the look and not the result.
        QPushButton *close = dialog.add_button("Cerrar", "danger");
        close->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
    }
};

// As the class with Q_OBJECT is defined in a .cpp file, its moc output is included below, after
// the full definition.
TANDU_TEST_MAIN(TestDialogs)
#include "test_modern_dialog.moc"
