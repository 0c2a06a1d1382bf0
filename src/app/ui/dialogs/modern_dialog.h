#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class ModernDialog;

// ---------------------------------------------------------------------------------------------
// Test hook. While a responder is set, every modern dialog that would run modally (the static
// entry points below, and derived dialogs that call run_modal) is built as usual but not shown:
// the responder is called with a description of it and returns the answer, which is applied to the
// dialog before its result is read, so the entry points answer exactly as after a real exec.
//
//   ModernDialog::set_test_responder([](const DialogRequest &r) {
//       return r.kind == DialogKind::Input ? DialogAnswer::accept_text("Plan") : DialogAnswer::reject();
//   });
//   ... code that asks ...
//   ModernDialog::test_shown();          // every request seen since the responder was set
//   ModernDialog::set_test_responder({}); // back to real dialogs, record cleared
//
// The responder may also look at or drive request.dialog (valid only during the call).
// ---------------------------------------------------------------------------------------------
enum class DialogKind { Info, Alert, Confirm, Input, Selection, Choice, Custom };

struct DialogRequest {
    DialogKind kind = DialogKind::Custom;
    QString title;
    QString message;       // for input and selection: their label
    QStringList buttons;   // button texts, left to right
    QString text;          // input: the initial text of the field
    QStringList items;     // selection: the rows in order
    int current = -1;      // selection: the index asked to be current
    ModernDialog *dialog = nullptr; // the built dialog; null in the record of test_shown()
};

struct DialogAnswer {
    bool accepted = false;
    std::optional<QString> text; // input: typed into the field before the answer is read
    std::optional<int> row;      // selection: made the current row (-1 for none); choice: the button pressed

    static DialogAnswer accept() { return {true, std::nullopt, std::nullopt}; }
    static DialogAnswer reject() { return {false, std::nullopt, std::nullopt}; }
    static DialogAnswer accept_text(const QString &t) { return {true, t, std::nullopt}; }
    static DialogAnswer accept_row(int r) { return {true, std::nullopt, r}; }
};

using DialogResponder = std::function<DialogAnswer(const DialogRequest &)>;

// The base of the program's small modal dialogs: a frameless, translucent window holding a rounded
// card with a drop shadow, a bold title, a grey message and a right-aligned button row. Derived
// dialogs add their own content with insert_above_buttons, so the buttons always close the card,
// at its bottom right, the accepting one last.
class ModernDialog : public QDialog {
    Q_OBJECT
public:
    ModernDialog(const QString &title, const QString &message, QWidget *parent = nullptr);

    // A rounded push button appended to the button row. Without a callback a "primary" or
    // "danger" button accepts the dialog and any other button rejects it.
    QPushButton *add_button(const QString &text, const QString &role = QStringLiteral("normal"),
                            std::function<void()> callback = {});

    // Runs the dialog modally (exec), or answers it through the test responder when one is set.
    int run_modal();

    static void set_test_responder(DialogResponder responder);
    static QList<DialogRequest> test_shown();

    QString current_theme; // the "theme" setting read when the dialog was built
    QVBoxLayout *outer_layout = nullptr;
    QFrame *container = nullptr; // the card
    QVBoxLayout *content_layout = nullptr;
    QLabel *title_label = nullptr; // null when built without a title
    QLabel *msg_label = nullptr;   // null when built without a message
    QHBoxLayout *button_layout = nullptr;

protected:
    // What the test responder is told about this dialog, and how its answer reaches the widgets.
    virtual void describe(DialogRequest &request) const;
    virtual void apply_answer(const DialogAnswer &answer);

    // Places a derived dialog's own field or row just above the button row, after what came before.
    void insert_above_buttons(QWidget *widget);
    void insert_above_buttons(QLayout *row);

    QString _title;
    QString _message;
};

class ModernInfo : public ModernDialog {
    Q_OBJECT
public:
    ModernInfo(const QString &title, const QString &message, QWidget *parent = nullptr);
    using QWidget::show;
    static void show(QWidget *parent, const QString &title, const QString &message);

protected:
    void describe(DialogRequest &request) const override;
};

class ModernAlert : public ModernDialog {
    Q_OBJECT
public:
    ModernAlert(const QString &title, const QString &message, QWidget *parent = nullptr);
    using QWidget::show;
    static void show(QWidget *parent, const QString &title, const QString &message);

protected:
    void describe(DialogRequest &request) const override;
};

class ModernConfirm : public ModernDialog {
    Q_OBJECT
public:
    ModernConfirm(const QString &title, const QString &message, const QString &yes_text,
                  const QString &no_text, QWidget *parent = nullptr);
    using QWidget::show;
    // True when accepted (the yes button), false for the no button or Escape.
    static bool show(QWidget *parent, const QString &title, const QString &message,
                     const QString &yes_text = QStringLiteral("Sí"),
                     const QString &no_text = QStringLiteral("Cancelar"));

protected:
    void describe(DialogRequest &request) const override;
};

class ModernInput : public ModernDialog {
    Q_OBJECT
public:
    ModernInput(const QString &title, const QString &label, const QString &text,
                QWidget *parent = nullptr);
    // The field's text exactly as typed and true when accepted; an empty text and false otherwise.
    static std::pair<QString, bool> get_text(QWidget *parent, const QString &title,
                                             const QString &label, const QString &text = {});

    QLineEdit *input_field = nullptr;

protected:
    void describe(DialogRequest &request) const override;
    void apply_answer(const DialogAnswer &answer) override;
};

// A question with more answers than yes and no: one button per answer, left to right, each with its
// role's look ("normal", "primary", "danger"). Tests answer with DialogAnswer::accept_row(index).
class ModernChoice : public ModernDialog {
    Q_OBJECT
public:
    struct Option {
        QString text;
        QString role = QStringLiteral("normal");
    };
    ModernChoice(const QString &title, const QString &message, const QList<Option> &options,
                 QWidget *parent = nullptr);
    // The index of the button pressed, or -1 when the dialog was closed without one (Escape).
    static int choose(QWidget *parent, const QString &title, const QString &message, const QList<Option> &options);

    int chosen = -1;

protected:
    void describe(DialogRequest &request) const override;
    void apply_answer(const DialogAnswer &answer) override;
};

class ModernSelection : public ModernDialog {
    Q_OBJECT
public:
    ModernSelection(const QString &title, const QString &label, const QStringList &items,
                    int current, QWidget *parent = nullptr);
    // The current row's text and true when accepted with a current row; no value and false otherwise.
    static std::pair<std::optional<QString>, bool> get_item(QWidget *parent, const QString &title,
                                                            const QString &label,
                                                            const QStringList &items,
                                                            int current = 0);

    QListWidget *list_widget = nullptr;

protected:
    void describe(DialogRequest &request) const override;
    void apply_answer(const DialogAnswer &answer) override;

private:
    int _requested_current;
};
