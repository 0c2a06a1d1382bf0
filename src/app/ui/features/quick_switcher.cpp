/*
 * Lets the user pick a note by typing part of its name, and emits the id of the one chosen. Each
 * text change goes through _refilter, which runs the matcher and hands the matches to the model,
 * whose roles the delegate paints. A new note set comes in through set_notes or, listed and folded
 * on a pool thread, through refresh_from; both end in set_matcher. Matches are indexes into the
 * matcher, so a new matcher must be followed by a new filter before the view reads again.
 */
#include "app/ui/features/quick_switcher.h"

#include "app/storage/file_manager.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QThreadPool>
#include <QVBoxLayout>
#include <memory>

// The rows of the switcher: the matches of the last filter.
class SwitcherModel : public QAbstractListModel {
public:
    enum Role { NameRole = Qt::UserRole + 1, FolderRole, PositionsRole, IdRole };

    explicit SwitcherModel(QObject *parent) : QAbstractListModel(parent) {}

    // The matcher is not owned and must outlive the rows, since data looks up each name, folder
    // and id in it on demand.
    void show(const NoteMatcher *matcher, QList<NoteMatcher::Match> matches)
    {
        beginResetModel();
        _matcher = matcher;
        _matches = std::move(matches);
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(_matches.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!_matcher || !index.isValid() || index.row() >= _matches.size())
            return {};
        const NoteMatcher::Match &m = _matches.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return _matcher->name(m.index);
        case FolderRole:
            return _matcher->folder(m.index);
        case PositionsRole:
            return QVariant::fromValue(m.positions);
        case IdRole:
            return _matcher->note_id(m.index);
        case Qt::ToolTipRole:
            // A note in the vault root shows its bare name, without a leading slash.
            return _matcher->folder(m.index).isEmpty() ? _matcher->name(m.index)
                                                       : _matcher->folder(m.index) + u'/' + _matcher->name(m.index);
        default:
            return {};
        }
    }

private:
    const NoteMatcher *_matcher = nullptr;
    QList<NoteMatcher::Match> _matches;
};

namespace {

// A row: the name, its matched letters in bold, and the folder after it in a muted colour, cut
// with an ellipsis when the row is too narrow for it.
class SwitcherDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // _place uses the same font height plus 12 as its smallest row, so the two have to change
        // together.
        return {option.rect.width(), option.fontMetrics.height() + 12};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view paints its rows with one painter, so the clip, pen and font set here must not
        // leak into the next row.
        painter->save();
        const QPalette &palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        if (selected)
            painter->fillRect(option.rect, palette.color(QPalette::Highlight));
        const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        QColor muted = text;
        muted.setAlphaF(0.55);

        const QRect area = option.rect.adjusted(10, 0, -10, 0);
        const QString name = index.data(SwitcherModel::NameRole).toString();
        const QString folder = index.data(SwitcherModel::FolderRole).toString();
        const QList<int> positions = index.data(SwitcherModel::PositionsRole).value<QList<int>>();

        QTextLayout layout(name, option.font);
        QList<QTextLayout::FormatRange> ranges;
        for (const int p : positions) {
            // Neighbouring positions join into one bold range: 0, 1, 4 gives (start 0, length 2)
            // and (start 4, length 1). This relies on the positions being ascending.
            if (!ranges.isEmpty() && ranges.back().start + ranges.back().length == p) {
                ++ranges.back().length;
                continue;
            }
            QTextLayout::FormatRange range;
            range.start = p;
            range.length = 1;
            range.format.setFontWeight(QFont::Bold);
            ranges.append(range);
        }
        layout.setFormats(ranges);
        layout.beginLayout();
        // Only one line is created, so a name too long for the row never continues on a second
        // one.
        QTextLine line = layout.createLine();
        line.setLineWidth(area.width());
        layout.endLayout();
        const qreal name_width = std::min<qreal>(line.naturalTextWidth(), area.width());
        const qreal y = area.top() + (area.height() - line.height()) / 2;
        painter->setPen(text);
        painter->setClipRect(area);
        layout.draw(painter, QPointF(area.left(), y));

        // A name that fills the row leaves no place for the folder: with area.left() 10, width 300
        // and a name 290 wide, this is 312, past area.right() at 309, and the folder is skipped.
        const int folder_left = int(area.left() + name_width + 12);
        if (!folder.isEmpty() && folder_left < area.right()) {
            QFont small = option.font;
            small.setPointSizeF(option.font.pointSizeF() * 0.9);
            painter->setFont(small);
            painter->setPen(muted);
            const QRect folder_rect(folder_left, area.top(), area.right() - folder_left, area.height());
            // Cutting on the left keeps the innermost folder readable.
            const QString shown = QFontMetrics(small).elidedText(folder, Qt::ElideLeft, folder_rect.width());
            painter->drawText(folder_rect, Qt::AlignVCenter | Qt::AlignLeft, shown);
        }
        painter->restore();
    }
};

// True for the container itself as well as for its descendants.
bool inside(const QWidget *widget, const QWidget *container)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w == container)
            return true;
    return false;
}

} // namespace

QuickSwitcher::QuickSwitcher(QWidget *window) : QFrame(window)
{
    setObjectName(QStringLiteral("QuickSwitcher"));
    setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    _query = new QLineEdit(this);
    _query->setPlaceholderText(QStringLiteral("Buscar nota por nombre..."));
    _query->setClearButtonEnabled(true);
    // Keys go to the focused field, so the popup has to see them before the field does.
    _query->installEventFilter(this);
    layout->addWidget(_query);

    _model = new SwitcherModel(this);
    _list = new QListView(this);
    _list->setModel(_model);
    _list->setItemDelegate(new SwitcherDelegate(_list));
    // Lets the view measure one row for all, which holds because sizeHint ignores the index.
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setFocusPolicy(Qt::NoFocus); // the keyboard stays in the field; Up and Down reach the list from there
    _list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(_list);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        // _choose acts on the current row, so the clicked one must be made current first.
        _list->setCurrentIndex(index);
        _choose(QApplication::keyboardModifiers() & Qt::ControlModifier);
    });

    connect(_query, &QLineEdit::textChanged, this, &QuickSwitcher::_refilter);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { _on_focus_changed(now); });
    _restyle();
    // Without an explicit hide, a child widget would appear together with its window.
    hide();
}

void QuickSwitcher::set_notes(const QStringList &note_ids)
{
    NoteMatcher matcher;
    matcher.set_notes(note_ids);
    set_matcher(std::move(matcher));
}

void QuickSwitcher::set_matcher(NoteMatcher matcher)
{
    _matcher = std::move(matcher);
    _refilter();
    // Carries out an Enter that was pressed before the notes had arrived. _pending is cleared
    // first because _choose may set it again, when still nothing matches and a listing is running.
    if (_pending != Pending::none && isVisible()) {
        const bool new_tab = _pending == Pending::new_tab;
        _pending = Pending::none;
        _choose(new_tab);
    }
}

void QuickSwitcher::refresh_from(const QString &root)
{
    // One listing at a time, so an older result cannot arrive after a newer one.
    if (_listing)
        return;
    _listing = true;
    const QPointer<QuickSwitcher> self(this);
    QThreadPool::globalInstance()->start([root, self] {
        // The names are folded here too: for a large vault that is tens of milliseconds.
        auto matcher = std::make_shared<NoteMatcher>();
        matcher->set_notes(FileManager::list_note_ids(root));
        // The application object is the target because the popup may be destroyed while the
        // listing runs. The guard is tested on the GUI thread, where the widget is also destroyed,
        // so it cannot vanish between the test and its use.
        QMetaObject::invokeMethod(
            qApp,
            [self, matcher] {
                if (!self)
                    return;
                // Cleared before set_matcher: a pending Enter that still finds no match is then
                // dropped instead of waiting for a listing that has already ended.
                self->_listing = false;
                self->set_matcher(std::move(*matcher));
            },
            Qt::QueuedConnection);
    });
}

void QuickSwitcher::popup()
{
    // An Enter left over from an earlier opening must not choose a note in this one.
    _pending = Pending::none;
    _query->clear();
    // Clearing an already empty field sends no textChanged, so the filter is run here to bring the
    // first row back as current.
    _refilter();
    // _refilter places the popup only while it is visible, so the first placement is made here,
    // before it shows.
    _place();
    show();
    raise();
    _query->setFocus(Qt::ShortcutFocusReason);
}

QStringList QuickSwitcher::shown_notes() const
{
    QStringList ids;
    for (int row = 0; row < _model->rowCount(); ++row)
        ids << _model->index(row).data(SwitcherModel::IdRole).toString();
    return ids;
}

int QuickSwitcher::current_row() const
{
    return _list->currentIndex().isValid() ? _list->currentIndex().row() : -1;
}

void QuickSwitcher::_refilter()
{
    // The reset inside show clears the list's current index, so a query without matches leaves
    // nothing for _choose to open.
    _model->show(&_matcher, _matcher.filter(_query->text(), max_rows));
    if (_model->rowCount() > 0)
        _list->setCurrentIndex(_model->index(0));
    if (isVisible())
        _place();
}

void QuickSwitcher::_move(int rows)
{
    const int count = _model->rowCount();
    if (count == 0)
        return;
    // Stops at both ends instead of wrapping: from row 9 of 12, a page of 9 gives 18, cut to 11.
    // With no current row, -1 plus one step down gives row 0.
    const int row = std::clamp(current_row() + rows, 0, count - 1);
    _list->setCurrentIndex(_model->index(row));
}

void QuickSwitcher::_choose(bool new_tab)
{
    const QModelIndex current = _list->currentIndex();
    if (!current.isValid()) {
        // Nothing to open yet, but the running listing may bring it: the key press is kept, with
        // its tab choice, for set_matcher.
        if (_listing)
            _pending = new_tab ? Pending::new_tab : Pending::here;
        return;
    }
    _pending = Pending::none;
    // Copied out before the signal, since a receiver that refreshes the notes would reset the
    // model and invalidate the index.
    const QString id = current.data(SwitcherModel::IdRole).toString();
    hide();
    emit note_chosen(id, new_tab);
}

bool QuickSwitcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _query || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // One row less than fits, so a row stays in sight between pages: a viewport of 300 with rows
    // of 30 moves by 9. The inner max covers an empty list, whose row hint is -1; the outer one
    // keeps a tiny list moving.
    const int page = std::max(1, _list->viewport()->height() / std::max(1, _list->sizeHintForRow(0)) - 1);
    switch (key->key()) {
    case Qt::Key_Down:
        _move(1);
        return true;
    case Qt::Key_Up:
        _move(-1);
        return true;
    case Qt::Key_PageDown:
        _move(page);
        return true;
    case Qt::Key_PageUp:
        _move(-page);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _choose(key->modifiers() & Qt::ControlModifier);
        return true;
    case Qt::Key_Escape:
        hide();
        if (QWidget *w = parentWidget())
            w->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        // Other keys go on to the field, where typing changes the text and so refilters.
        return false;
    }
}

bool QuickSwitcher::event(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        _restyle();
    return QFrame::event(event);
}

// now is null when no widget of the application has the focus, as after switching to another
// program; the popup then stays open.
void QuickSwitcher::_on_focus_changed(QWidget *now)
{
    // A click in the window outside the popup closes it, as for a menu.
    if (isVisible() && now && !inside(now, this))
        hide();
}

void QuickSwitcher::_place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // Two fifths of the window, between 420 and 640: 1500 gives 600, 2000 gives 640. In a window
    // 400 wide the lower bound drops to 380, so the popup still fits.
    const int width = std::clamp(window->width() * 2 / 5, std::min(420, window->width() - 20), 640);
    // As tall as the rows it shows, up to ten; a few matches make a small popup.
    const int row = std::max(fontMetrics().height() + 12, _list->sizeHintForRow(0));
    // An empty result keeps the height of one row.
    const int rows = std::clamp(_model->rowCount(), 1, 10);
    // The 8 and 6 repeat the layout's margins and spacing from the constructor. With a field 32
    // high and three rows of 30 this is 16 + 32 + 6 + 90 + 4 = 148.
    const int height = std::min(window->height() - 40, 8 * 2 + _query->sizeHint().height() + 6 + rows * row + 4);
    setGeometry((window->width() - width) / 2, std::min(90, window->height() / 8), width, height);
}

void QuickSwitcher::_restyle()
{
    // The colours come from the application palette, which every theme sets: no colour of its own.
    const QPalette p = QApplication::palette();
    const QColor text = p.color(QPalette::Text);
    // The text colour at low opacity gives a border that shows on light and dark themes alike.
    const QString border = QStringLiteral("rgba(%1, %2, %3, 0.18)").arg(text.red()).arg(text.green()).arg(text.blue());
    // The selectors depend on the object name set in the constructor; renaming it there alone
    // would leave the popup unstyled.
    const QString sheet = QStringLiteral(
                              "QFrame#QuickSwitcher { background-color: %1; border: 1px solid %2; border-radius: 10px; }"
                              "QFrame#QuickSwitcher QLineEdit { background-color: %3; color: %4; border: 1px solid %2;"
                              " border-radius: 6px; padding: 6px 8px; selection-background-color: %5; selection-color: %6; }"
                              "QFrame#QuickSwitcher QListView { background: transparent; border: none; outline: 0; }")
                              .arg(p.color(QPalette::Base).name(), border,
                                   p.color(QPalette::Window).name(), p.color(QPalette::Text).name(),
                                   p.color(QPalette::Highlight).name(), p.color(QPalette::HighlightedText).name());
    // Setting a style sheet can itself cause a palette change event, which leads back here through
    // event; an unchanged sheet ends that round.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}
