#pragma once

#include <QPointer>
#include <QToolBar>

class NoteEditor;

// The row of formatting buttons under the title bar. Every button acts on the editor the toolbar
// targets at the moment of the click; the main window retargets it whenever the current tab changes.
class FormatToolbar : public QToolBar {
    Q_OBJECT
public:
    // Without an editor the toolbar has no buttons at all.
    explicit FormatToolbar(QWidget *parent = nullptr, NoteEditor *text_editor = nullptr);

    void set_editor(NoteEditor *text_editor);

    QPointer<NoteEditor> text_editor; // not owned; cleared if the tab's editor goes away

private:
    QAction *_add(const QString &text, const QString &tooltip, void (NoteEditor::*command)());
    QAction *_add_button(const QString &text, const QString &tooltip);
};
