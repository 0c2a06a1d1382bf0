#pragma once

#include <QPlainTextEdit>

// The title line above a note: one line whose text column is centred like the editor's. Editing
// it renames the note (the editor area commits it when the focus leaves); Return hands the focus on
// instead of breaking the line, Escape gives up what was typed.
class TitleEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TitleEditor(QWidget *parent = nullptr);

    void update_height();
    void update_margins();

signals:
    void return_pressed();
    void escape_pressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // A name is one line: pasted line breaks become spaces.
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
