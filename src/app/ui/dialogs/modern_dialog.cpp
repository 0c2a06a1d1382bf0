/*
 * Builds the frameless card dialogs and the small modal questions derived from them. The base
 * constructor lays out title, message and a button row; derived classes add buttons and put their
 * own widgets above that row. The static helpers create a dialog on the stack, call run_modal()
 * and read the answer from its widgets or members. When a test responder is set, run_modal() opens
 * no window: it describes the dialog, hands the description to the responder and applies the
 * answer. The responder and the record of shown dialogs are shared by the whole process.
 */
#include "app/ui/dialogs/modern_dialog.h"

#include "app/storage/app_settings.h"
#include "app/themes/style.h"
#include "app/themes/theme_manager.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The responder decides the mode: while it is empty, dialogs run normally and nothing is recorded
// in shown.
struct TestHook {
    DialogResponder responder;
    QList<DialogRequest> shown;
};

TestHook &test_hook()
{
    // A local static is built at first use, so the hook is ready even if it is called during the
    // start-up of other static objects.
    static TestHook hook;
    return hook;
}

} // namespace

ModernDialog::ModernDialog(const QString &title, const QString &message, QWidget *parent)
    : QDialog(parent), _title(title), _message(message)
{
    // The window has no platform frame and a transparent background, so only the card is visible
    // and its rounded corners show what lies behind.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);

    // Read once, when the dialog is built. Derived constructors and add_button() style their
    // widgets from this copy, so one dialog keeps to one theme.
    current_theme = app_settings::theme.read();
    const CardColors &colours = ThemeManager::get_colors(current_theme).card;

    outer_layout = new QVBoxLayout(this);
    outer_layout->setContentsMargins(0, 0, 0, 0);

    container = new QFrame(this);
    // The rule names the type on purpose: labels, lists and inner frames of the card take the card's
    // background and border unless they set their own.
    container->setStyleSheet(QStringLiteral("QFrame { background-color: %1; border: 1px solid %2; "
                                            "border-radius: 14px; }")
                                 .arg(colours.background, colours.border));
    auto *shadow = new QGraphicsDropShadowEffect(container);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    shadow->setColor(colours.shadow);
    container->setGraphicsEffect(shadow);
    outer_layout->addWidget(container);

    content_layout = new QVBoxLayout(container);
    content_layout->setContentsMargins(24, 24, 24, 24);
    content_layout->setSpacing(16);

    // Titles and messages often carry names typed by the user or read from files: never rich text.
    if (!title.isEmpty()) {
        title_label = new QLabel(title, container);
        title_label->setTextFormat(Qt::PlainText);
        title_label->setStyleSheet(
            QStringLiteral("color: %1; font-size: 18px; font-weight: 600; border: none;")
                .arg(colours.title));
        content_layout->addWidget(title_label);
    }
    if (!message.isEmpty()) {
        msg_label = new QLabel(message, container);
        msg_label->setTextFormat(Qt::PlainText);
        msg_label->setWordWrap(true);
        msg_label->setStyleSheet(
            QStringLiteral("color: %1; font-size: 14px; border: none; line-height: 1.5;")
                .arg(colours.message));
        content_layout->addWidget(msg_label);
    }

    // The stretch comes first and pushes the buttons to the right. The row is added last, and
    // insert_above_buttons() relies on finding it in content_layout.
    button_layout = new QHBoxLayout();
    button_layout->addStretch();
    content_layout->addLayout(button_layout);
}

// The role picks the look and, when there is no callback, the effect as well: "primary" and
// "danger" accept, and other roles reject. A callback replaces that effect entirely, so it has to
// close the dialog itself if it should close. Buttons appear from left to right in the order they
// are added.
QPushButton *ModernDialog::add_button(const QString &text, const QString &role,
                                      std::function<void()> callback)
{
    auto *button = new QPushButton(text, container);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(34);
    button->setStyleSheet(button_style(current_theme, role));
    // Return presses the accepting button only. Qt would otherwise make the first button added
    // (usually "Cancelar") the default, so Return in a text field would reject after accepting.
    button->setAutoDefault(false);
    const bool accepting = role == QLatin1String("primary") || role == QLatin1String("danger");
    // Only an accepting button without a callback is made the default.
    if (accepting && callback == nullptr)
        button->setDefault(true);
    if (callback)
        connect(button, &QPushButton::clicked, this, [callback] { callback(); });
    else if (accepting)
        connect(button, &QPushButton::clicked, this, &QDialog::accept);
    else
        connect(button, &QPushButton::clicked, this, &QDialog::reject);
    button_layout->addWidget(button);
    return button;
}

void ModernDialog::insert_above_buttons(QWidget *widget)
{
    // The position is looked up at each call, so successive insertions keep their order. With a
    // title and no message the buttons are at index 1: the first widget goes to 1 and moves them
    // to 2, and the next one goes to 2.
    content_layout->insertWidget(content_layout->indexOf(button_layout), widget);
}

void ModernDialog::insert_above_buttons(QLayout *row)
{
    content_layout->insertLayout(content_layout->indexOf(button_layout), row);
}

// Returns QDialog::Accepted or QDialog::Rejected in both modes, so callers need not know whether a
// user or a responder answered.
int ModernDialog::run_modal()
{
    TestHook &hook = test_hook();
    if (!hook.responder)
        return exec();
    DialogRequest request;
    // A virtual call: the derived class adds its kind and contents. It comes before the answer is
    // applied, so the request shows the dialog as it was offered.
    describe(request);
    request.dialog = this;
    // The record outlives the dialog, which the static helpers keep on the stack, so its pointer
    // is cleared. The responder gets the copy that still has it.
    DialogRequest recorded = request;
    recorded.dialog = nullptr;
    hook.shown.append(recorded);
    // Copy: the responder may replace itself while answering.
    const DialogResponder responder = hook.responder;
    const DialogAnswer answer = responder(request);
    // The answer goes into the widgets before the dialog is closed, because the static helpers
    // read them once run_modal() returns. An accepted answer ends the dialog through done() and
    // presses no button, so button callbacks do not run.
    apply_answer(answer);
    done(answer.accepted ? QDialog::Accepted : QDialog::Rejected);
    return result();
}

// Setting a responder also empties the record, so each test starts from nothing. An empty
// responder brings back the real dialogs.
void ModernDialog::set_test_responder(DialogResponder responder)
{
    test_hook().responder = std::move(responder);
    test_hook().shown.clear();
}

// Returns a copy, so a list taken earlier does not change when more dialogs are shown or the
// record is emptied.
QList<DialogRequest> ModernDialog::test_shown()
{
    return test_hook().shown;
}

void ModernDialog::describe(DialogRequest &request) const
{
    // Stays for dialogs that do not override describe(), such as BackupDialog; the classes below
    // call this version first and then replace the kind.
    request.kind = DialogKind::Custom;
    request.title = _title;
    request.message = _message;
    // The row also holds the leading stretch, whose widget() is null; the cast turns that into
    // null too, so only real buttons are listed, from left to right.
    for (int i = 0; i < button_layout->count(); ++i)
        if (auto *button = qobject_cast<QPushButton *>(button_layout->itemAt(i)->widget()))
            request.buttons << button->text();
}

// By default only the accepted flag of an answer counts; dialogs that return more than yes or no
// override this.
void ModernDialog::apply_answer(const DialogAnswer &) {}

// --- ModernInfo, ModernAlert, ModernConfirm -------------------------------------------------

ModernInfo::ModernInfo(const QString &title, const QString &message, QWidget *parent)
    : ModernDialog(title, message, parent)
{
    add_button(QStringLiteral("Aceptar"), QStringLiteral("primary"));
}

void ModernInfo::show(QWidget *parent, const QString &title, const QString &message)
{
    // The dialog lives on the stack, and its result is dropped because there is nothing to choose.
    ModernInfo dialog(title, message, parent);
    dialog.run_modal();
}

void ModernInfo::describe(DialogRequest &request) const
{
    ModernDialog::describe(request);
    request.kind = DialogKind::Info;
}

ModernAlert::ModernAlert(const QString &title, const QString &message, QWidget *parent)
    : ModernDialog(title, message, parent)
{
    add_button(QStringLiteral("Cerrar"), QStringLiteral("danger"));
}

void ModernAlert::show(QWidget *parent, const QString &title, const QString &message)
{
    ModernAlert dialog(title, message, parent);
    dialog.run_modal();
}

void ModernAlert::describe(DialogRequest &request) const
{
    ModernDialog::describe(request);
    request.kind = DialogKind::Alert;
}

ModernConfirm::ModernConfirm(const QString &title, const QString &message, const QString &yes_text,
                             const QString &no_text, QWidget *parent)
    : ModernDialog(title, message, parent)
{
    // The refusing button comes first and stands on the left. The other has the "primary" role and
    // no callback, so Return confirms.
    add_button(no_text, QStringLiteral("normal"));
    add_button(yes_text, QStringLiteral("primary"));
}

bool ModernConfirm::show(QWidget *parent, const QString &title, const QString &message,
                         const QString &yes_text, const QString &no_text)
{
    ModernConfirm dialog(title, message, yes_text, no_text, parent);
    // Closing with Escape rejects the dialog and counts as "no".
    return dialog.run_modal() == QDialog::Accepted;
}

void ModernConfirm::describe(DialogRequest &request) const
{
    ModernDialog::describe(request);
    request.kind = DialogKind::Confirm;
}

// --- ModernChoice -----------------------------------------------------------------------------

ModernChoice::ModernChoice(const QString &title, const QString &message, const QList<Option> &options,
                           QWidget *parent)
    : ModernDialog(title, message, parent)
{
    for (int i = 0; i < options.size(); ++i) {
        // The index is captured by value, so each button keeps its own number: the second option
        // sets chosen to 1. As the buttons have callbacks, their roles affect only their look, and
        // even a "normal" option accepts.
        add_button(options[i].text, options[i].role, [this, i] {
            chosen = i;
            accept();
        });
    }
}

int ModernChoice::choose(QWidget *parent, const QString &title, const QString &message, const QList<Option> &options)
{
    ModernChoice dialog(title, message, options, parent);
    // -1 means that no option was taken. An accepted result gives the option's position in the
    // list passed in.
    return dialog.run_modal() == QDialog::Accepted ? dialog.chosen : -1;
}

void ModernChoice::describe(DialogRequest &request) const
{
    ModernDialog::describe(request);
    request.kind = DialogKind::Choice;
}

void ModernChoice::apply_answer(const DialogAnswer &answer)
{
    // An accepted answer without a row also gives -1. The row is not compared with the number of
    // options, so a test has to pass a valid one.
    chosen = answer.accepted && answer.row ? *answer.row : -1;
}

// --- ModernInput ------------------------------------------------------------------------------

ModernInput::ModernInput(const QString &title, const QString &label, const QString &text,
                         QWidget *parent)
    : ModernDialog(title, label, parent)
{
    // The label text went to the base class as its message, so it stands above this field and is
    // wrapped like any other message.
    input_field = new QLineEdit(text, container);
    input_field->setStyleSheet(input_style(current_theme));
    connect(input_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    insert_above_buttons(input_field);
    add_button(QStringLiteral("Cancelar"), QStringLiteral("normal"));
    add_button(QStringLiteral("Aceptar"), QStringLiteral("primary"));
    input_field->setFocus();
}

std::pair<QString, bool> ModernInput::get_text(QWidget *parent, const QString &title,
                                               const QString &label, const QString &text)
{
    ModernInput dialog(title, label, text, parent);
    // The flag tells an accepted empty text from a cancelled dialog, since the text is empty in
    // both cases.
    if (dialog.run_modal() == QDialog::Accepted)
        return {dialog.input_field->text(), true};
    return {QString(), false};
}

void ModernInput::describe(DialogRequest &request) const
{
    ModernDialog::describe(request);
    request.kind = DialogKind::Input;
    request.text = input_field->text();
}

void ModernInput::apply_answer(const DialogAnswer &answer)
{
    // Without a text in the answer the field keeps its initial text, so a test can accept the
    // suggested value as it is.
    if (answer.text)
        input_field->setText(*answer.text);
}

// --- ModernSelection --------------------------------------------------------------------------

ModernSelection::ModernSelection(const QString &title, const QString &label,
                                 const QStringList &items, int current, QWidget *parent)
    : ModernDialog(title, label, parent), _requested_current(current)
{
    list_widget = new QListWidget(container);
    list_widget->setStyleSheet(list_style(current_theme));
    for (const QString &item : items) {
        // Items are often file or note names; list items never interpret markup anyway.
        list_widget->addItem(item);
    }
    if (current >= 0 && current < list_widget->count())
        list_widget->setCurrentRow(current);
    else
        // Set explicitly: a list that never had a current row makes its first row current when it
        // gets the focus, and accepting would then answer a row the caller did not offer.
        list_widget->setCurrentIndex(QModelIndex());
    connect(list_widget, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    insert_above_buttons(list_widget);
    add_button(QStringLiteral("Cancelar"), QStringLiteral("normal"));
    add_button(QStringLiteral("Seleccionar"), QStringLiteral("primary"));
}

std::pair<std::optional<QString>, bool>
ModernSelection::get_item(QWidget *parent, const QString &title, const QString &label,
                          const QStringList &items, int current)
{
    ModernSelection dialog(title, label, items, current, parent);
    // Accepting with no current row gives the same answer as cancelling, so a true flag always
    // comes with a text.
    if (dialog.run_modal() == QDialog::Accepted && dialog.list_widget->currentItem())
        return {dialog.list_widget->currentItem()->text(), true};
    return {std::nullopt, false};
}

void ModernSelection::describe(DialogRequest &request) const
{
    ModernDialog::describe(request);
    request.kind = DialogKind::Selection;
    for (int i = 0; i < list_widget->count(); ++i)
        request.items << list_widget->item(i)->text();
    // Records the row the caller asked for, even when the list could not select it: with 3 items
    // and a request for row 5, the list has no current row but the request still says 5.
    request.current = _requested_current;
}

void ModernSelection::apply_answer(const DialogAnswer &answer)
{
    // A row outside the list leaves no current item, and get_item() then reports that nothing was
    // chosen. Without a row the initial selection stands.
    if (answer.row)
        list_widget->setCurrentRow(*answer.row);
}
