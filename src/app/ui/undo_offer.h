#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// A few words on what was just done, with a button that takes it back: shown in the status bar
// for a while after a deletion. A later offer replaces an earlier one; the button works once.
class UndoOffer : public QWidget {
    Q_OBJECT
public:
    static constexpr int default_timeout_ms = 10000;

    explicit UndoOffer(QWidget *parent = nullptr);

    void offer(const QString &text, std::function<void()> undo, int timeout_ms = default_timeout_ms);
    void withdraw();
    bool is_offered() const;
    QString text() const;

    QPushButton *button = nullptr; // "Deshacer"

private:
    QLabel *_label = nullptr;
    QTimer *_timer = nullptr;
    std::function<void()> _undo;
};
