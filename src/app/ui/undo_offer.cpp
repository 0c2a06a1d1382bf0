/*
 * Shows a short text with an undo button until a timer, a click or the caller ends the offer. The
 * stored callback doubles as the state: is_offered() tests nothing else, and withdraw() clears it
 * together with the timer and the visibility.
 */
#include "app/ui/undo_offer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

UndoOffer::UndoOffer(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 4, 0);
    _label = new QLabel(this);
    _label->setTextFormat(Qt::PlainText); // names come from the disk
    layout->addWidget(_label);
    button = new QPushButton(QStringLiteral("Deshacer"), this);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    layout->addWidget(button);
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &UndoOffer::withdraw);
    connect(button, &QPushButton::clicked, this, [this] {
        // Withdrawn first: an undo that fails (and says so) is not offered twice.
        const std::function<void()> undo = std::exchange(_undo, {});
        // The callback runs from a local copy, so a new offer it makes itself is not cleared
        // afterwards.
        withdraw();
        if (undo)
            undo();
    });
    hide();
}

void UndoOffer::offer(const QString &text, std::function<void()> undo, int timeout_ms)
{
    _label->setText(text);
    _undo = std::move(undo);
    // Starting a running timer restarts it, so a replacing offer gets its full time.
    _timer->start(timeout_ms);
    show();
}

void UndoOffer::withdraw()
{
    _timer->stop();
    _undo = {};
    hide();
}

bool UndoOffer::is_offered() const
{
    return static_cast<bool>(_undo);
}

QString UndoOffer::text() const
{
    return _label->text();
}
