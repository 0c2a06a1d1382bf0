/*
 * Builds a row of text actions and routes each click to the note editor targeted at that moment.
 * Commands without arguments go through _add(), which takes a pointer to a member function; those
 * that need a heading level, a table size or a language use _add_button() and connect a lambda of
 * their own. Both kinds test the editor when clicked, since set_editor() changes the target
 * without touching the buttons.
 */
#include "app/ui/views/format_toolbar.h"

#include "app/ui/editors/note_editor.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>

namespace {

// A tooltip with the keys that do the same, in the platform's own wording ("Deshacer (Ctrl+Z)").
QString with_keys(const QString &what, QKeySequence::StandardKey key)
{
    // Empty when the platform binds no keys to the command; the tooltip then goes without
    // brackets.
    const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
    return keys.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, keys);
}

} // namespace

FormatToolbar::FormatToolbar(QWidget *parent, NoteEditor *editor) : QToolBar(parent), text_editor(editor)
{
    setWindowTitle(QStringLiteral("Barra de Formato"));
    setObjectName(QStringLiteral("FormatToolbarV2"));
    setMovable(false);
    setVisible(true);
    // Buttons are made only here, so a toolbar built without an editor stays empty even after
    // set_editor().
    if (!editor)
        return;

    // font() returns a copy, so the change has to be set back on the action to show.
    auto font_with = [](QAction *action, auto change) {
        QFont f = action->font();
        change(f);
        action->setFont(f);
    };
    auto bold = [](QFont &f) { f.setBold(true); };

    font_with(_add(QStringLiteral("\u21B6"), with_keys(QStringLiteral("Deshacer"), QKeySequence::Undo), &NoteEditor::undo), bold);
    font_with(_add(QStringLiteral("\u21B7"), with_keys(QStringLiteral("Rehacer"), QKeySequence::Redo), &NoteEditor::redo), bold);
    addSeparator();
    font_with(_add(QStringLiteral("N"), QStringLiteral("Negrita (Ctrl+B)"), &NoteEditor::toggle_bold), bold);
    font_with(_add(QStringLiteral("K"), QStringLiteral("Cursiva (Ctrl+I)"), &NoteEditor::toggle_italic),
              [](QFont &f) { f.setItalic(true); });
    font_with(_add(QStringLiteral("S"), QStringLiteral("Subrayado"), &NoteEditor::toggle_underline),
              [](QFont &f) { f.setUnderline(true); });

    QAction *highlight = _add(QString(), QStringLiteral("Resaltar"), &NoteEditor::toggle_highlight);
    // A desktop without this themed icon gives a null one, and a symbol character then serves as
    // the label.
    const QIcon marker = QIcon::fromTheme(QStringLiteral("format-text-highlight"));
    if (!marker.isNull()) {
        highlight->setIcon(marker);
        highlight->setText(QStringLiteral("Resaltar"));
    } else {
        highlight->setText(QStringLiteral("\U0001F58D"));
    }
    addSeparator();

    for (int level = 1; level <= 3; ++level) {
        QAction *header = _add_button(QStringLiteral("H%1").arg(level), QStringLiteral("Título %1").arg(level));
        // The level is captured by value, so each button keeps its own after the loop: the second
        // reads "H2" and calls toggle_header(2). The editor is not captured, as it may be another
        // one by the time of the click.
        connect(header, &QAction::triggered, this, [this, level] {
            if (text_editor && text_editor->accepts_edits())
                text_editor->toggle_header(level);
        });
        font_with(header, bold);
    }
    addSeparator();

    QAction *table = _add_button(QStringLiteral("Tabla"), QStringLiteral("Insertar Tabla (2x2)"));
    connect(table, &QAction::triggered, this, [this] {
        if (text_editor && text_editor->accepts_edits())
            text_editor->insert_table(2, 2);
    });
    font_with(_add(QStringLiteral("Índice"), QStringLiteral("Insertar Índice"), &NoteEditor::generate_toc), bold);
    QAction *code = _add_button(QStringLiteral("Código"), QStringLiteral("Insertar Bloque de Código (Python)"));
    connect(code, &QAction::triggered, this, [this] {
        if (text_editor && text_editor->accepts_edits())
            text_editor->insert_code_block(QStringLiteral("python"));
    });
    font_with(code, bold);
}

QAction *FormatToolbar::_add_button(const QString &text, const QString &tooltip)
{
    QAction *action = addAction(text);
    action->setToolTip(tooltip);
    return action;
}

QAction *FormatToolbar::_add(const QString &text, const QString &tooltip, void (NoteEditor::*command)())
{
    QAction *action = _add_button(text, tooltip);
    // Every button changes the text, so none acts while the note loads or is shown read-only
    // (undo would otherwise reach into a half-loaded document).
    connect(action, &QAction::triggered, this, [this, command] {
        // text_editor is a QPointer, which has no ->* operator of its own, so data() supplies the
        // raw pointer for the call.
        if (text_editor && text_editor->accepts_edits())
            (text_editor.data()->*command)();
    });
    return action;
}

void FormatToolbar::set_editor(NoteEditor *editor)
{
    // The connections stay as they are, because they read this pointer at each click. With null
    // the buttons remain but do nothing.
    text_editor = editor;
}
