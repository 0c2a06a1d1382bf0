#pragma once

#include <QPlainTextEdit>

// The title line above a note: one read-only line whose text column is centred like the editor's.
// Return hands the focus on instead of breaking the line.
class TitleEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TitleEditor(QWidget *parent = nullptr);

    void update_height();
    void update_margins();

signals:
    void return_pressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
