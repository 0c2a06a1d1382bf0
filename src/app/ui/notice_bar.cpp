/*
 * Shows keyed notices as rows, keeping the widgets in the layout and the entries in _rows in step.
 * Rows enter through set_notice() and leave through clear_notice(), which clear_all() also uses.
 * Both update the bar's visibility, so it is hidden when no notice is left, and announce the
 * change.
 */
#include "app/ui/notice_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NoticeBar::NoticeBar(QWidget *parent) : QWidget(parent), _layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("NoticeBar"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    hide();
}

void NoticeBar::set_notice(const QString &key, const QString &text, Kind kind, const std::vector<Button> &buttons)
{
    // A replaced notice moves to the bottom. notices_changed is then emitted twice, and during the
    // first emission the key is absent.
    clear_notice(key);
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("NoticeRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 8, 6);
    auto *label = new QLabel(text, row);
    // Note and file names come from the disk: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stretch of 1 gives the text the spare width; the buttons keep their natural size.
    layout->addWidget(label, 1);
    for (const auto &[caption, action] : buttons) {
        auto *button = new QPushButton(caption, row);
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        // The action is captured by copy because the buttons vector need not outlive this call. An
        // empty action gives a button that does nothing.
        connect(button, &QPushButton::clicked, this, [action] {
            if (action)
                action();
        });
        layout->addWidget(button);
    }
    _rows.push_back(Row{key, kind, row, text});
    _restyle(_rows.back());
    _layout->addWidget(row);
    show();
    emit notices_changed();
}

void NoticeBar::clear_notice(const QString &key)
{
    for (auto it = _rows.begin(); it != _rows.end(); ++it) {
        if (it->key != key)
            continue;
        // A button's own action may clear its notice: the row goes once that click has returned.
        it->widget->hide();
        it->widget->deleteLater();
        // The passed key may belong to this very row, as in clear_all(), so it must not be read
        // after the erase. The iterator is invalid too, hence the return; one match is enough
        // because keys are unique.
        _rows.erase(it);
        setVisible(!_rows.empty());
        emit notices_changed();
        return;
    }
}

void NoticeBar::clear_all()
{
    // Each call removes the front row, so the loop ends; listeners get one signal per notice.
    while (!_rows.empty())
        clear_notice(_rows.front().key);
}

bool NoticeBar::has_notice(const QString &key) const
{
    for (const Row &row : _rows)
        if (row.key == key)
            return true;
    return false;
}

QString NoticeBar::notice_text(const QString &key) const
{
    for (const Row &row : _rows)
        if (row.key == key)
            return row.text;
    return {};
}

QStringList NoticeBar::keys() const
{
    QStringList keys;
    for (const Row &row : _rows)
        keys << row.key;
    return keys;
}

void NoticeBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Rows hold their colours as fixed text in a style sheet, so they must be rebuilt to follow a
    // new palette.
    if (event->type() == QEvent::PaletteChange)
        for (Row &row : _rows)
            _restyle(row);
}

void NoticeBar::_restyle(Row &row)
{
    // The theme's own palette: a band a little off the window colour, with an accent bar on the
    // left; errors take the accent in full.
    const QPalette pal = palette();
    const QColor window = pal.color(QPalette::Window);
    const QColor accent = pal.color(QPalette::Highlight);
    // A dark window gets a lighter band, a light one a darker band: grey 40 becomes 54, grey 240
    // about 222. Pure black stays black, because lighter() multiplies the brightness.
    const QColor band = window.lightness() < 128 ? window.lighter(135) : window.darker(108);
    // Only errors get the wider bar; info and warning look the same.
    const int bar = row.kind == Kind::error ? 5 : 3;
    row.widget->setStyleSheet(QStringLiteral("#NoticeRow { background: %1; border-left: %2px solid %3; }"
                                             "#NoticeRow QLabel { color: %4; }")
                                  .arg(band.name(), QString::number(bar), accent.name(),
                                       pal.color(QPalette::WindowText).name()));
}
