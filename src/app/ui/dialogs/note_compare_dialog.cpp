/*
 * Turns two texts into one list of paired rows and shows that list in two read-only views, row
 * facing row. The equal start and end are set aside first, the middle is aligned through a table
 * of common lengths, and long equal runs are folded last. Both views are filled from the same
 * list, so a line missing on one side still takes up a blank line there; the linked scrolling
 * relies on this. The comparison itself is static and needs no dialog.
 */
#include "app/ui/dialogs/note_compare_dialog.h"

#include "app/themes/fixed_colors.h"

#include <QColor>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <vector>

namespace {

using Row = NoteCompareDialog::Row;

// Above this many cells the table of common lengths would take too long and too much memory: the
// differing middle is then shown as one changed stretch.
constexpr qsizetype max_table_cells = 4'000'000;

// The rows of a differing stretch: lines only the left has, lines only the right has, paired up
// side by side where both have some.
void add_stretch(QList<Row> &rows, const QStringList &left, const QStringList &right)
{
    // The longer side sets the number of rows. With 3 lines on the left and 1 on the right, the
    // first row is changed and the other two are removed, with an empty right side.
    const qsizetype n = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < n; ++i) {
        Row row;
        const bool l = i < left.size();
        const bool r = i < right.size();
        row.kind = l && r ? Row::changed : l ? Row::removed : Row::added;
        row.left = l ? left.at(i) : QString();
        row.right = r ? right.at(i) : QString();
        rows << row;
    }
}

// Line-by-line comparison of the middle parts, by the longest common run of lines.
void compare_middle(QList<Row> &rows, const QStringList &a, const QStringList &b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // The extra row and column count towards the limit: 1999 lines against 1999 make exactly
    // 4,000,000 cells and are still aligned, while 2000 against 2000 are paired by position alone.
    // An empty side needs no table, as everything on the other side is simply added or removed.
    if (n == 0 || m == 0 || (n + 1) * (m + 1) > max_table_cells) {
        add_stretch(rows, a, b);
        return;
    }
    // common[i][j]: length of the longest common run of lines of a[i..] and b[j..].
    std::vector<int> common(size_t((n + 1) * (m + 1)), 0);
    // One flat vector holds the table, row after row, each m + 1 cells wide. The extra last row
    // and column stay 0, so the lookups at i + 1 and j + 1 need no bounds check.
    const auto at = [&](qsizetype i, qsizetype j) -> int & { return common[size_t(i * (m + 1) + j)]; };
    // Filled from the end backwards, because each cell depends on the cells below it and to its
    // right.
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = a.at(i) == b.at(j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    QStringList only_left;
    QStringList only_right;
    // Unmatched lines are collected until the next equal line, then paired, so a replaced line
    // becomes one changed row instead of a removed and an added one.
    const auto flush = [&] {
        add_stretch(rows, only_left, only_right);
        only_left.clear();
        only_right.clear();
    };
    qsizetype i = 0;
    qsizetype j = 0;
    // Follows the table from the start, dropping the line whose loss keeps the longer common part.
    // For A, B against B, C: dropping A leaves a common length of 1 and dropping B leaves 0, so A
    // is removed, B matches and C is added. On a tie the left line goes first.
    while (i < n || j < m) {
        if (i < n && j < m && a.at(i) == b.at(j)) {
            flush();
            rows << Row{Row::same, a.at(i), b.at(j), 0};
            ++i;
            ++j;
        } else if (j >= m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
            only_left << a.at(i++);
        } else {
            only_right << b.at(j++);
        }
    }
    // Differences after the last equal line have no match to trigger the flush, so they are
    // written here.
    flush();
}

// Equal runs longer than the context on both sides become one folded row.
QList<Row> fold(const QList<Row> &rows)
{
    // At either end of the text there is a difference on one side of the run at most, so context
    // is kept only towards that side. Identical texts of 10 lines become a single folded row of
    // 10.
    const int keep = NoteCompareDialog::context_lines;
    QList<Row> out;
    qsizetype i = 0;
    while (i < rows.size()) {
        if (rows.at(i).kind != Row::same) {
            out << rows.at(i++);
            continue;
        }
        qsizetype end = i;
        while (end < rows.size() && rows.at(end).kind == Row::same)
            ++end;
        const qsizetype head = i == 0 ? 0 : keep;            // after a difference
        const qsizetype tail = end == rows.size() ? 0 : keep; // before a difference
        // Between two differences, 10 equal lines leave 10 - 3 - 3 = 4 to hide and are folded; 9
        // leave only 3 and are all shown.
        if (end - i - head - tail > keep) { // folding fewer lines would save next to nothing
            out << rows.mid(i, head);
            Row folded;
            folded.kind = Row::folded;
            folded.folded_lines = int(end - i - head - tail);
            out << folded;
            out << rows.mid(end - tail, tail);
        } else {
            out << rows.mid(i, end - i);
        }
        i = end;
    }
    return out;
}

QPlainTextEdit *make_view(QWidget *parent)
{
    auto *view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    // Wrapping would give a long line more height in one view than in the other, and facing rows
    // would drift apart.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setMinimumSize(380, 360);
    return view;
}

void fill(QPlainTextEdit *view, const QList<Row> &rows, bool left)
{
    QStringList lines;
    for (const Row &row : rows) {
        if (row.kind == Row::folded)
            lines << QStringLiteral("… %1 líneas iguales …").arg(row.folded_lines);
        else
            lines << (left ? row.left : row.right);
    }
    view->setPlainText(lines.join(QLatin1Char('\n')));
    QList<QTextEdit::ExtraSelection> tints;
    // Blocks and rows advance together from here on, so every row must have put exactly one line
    // into the text, folded and empty ones included.
    QTextBlock block = view->document()->begin();
    for (const Row &row : rows) {
        const ComparisonColors &colors = fixed_colors().comparison;
        QColor tint;
        const bool here = left ? row.kind == Row::removed : row.kind == Row::added;
        const bool there = left ? row.kind == Row::added : row.kind == Row::removed;
        if (row.kind == Row::changed)
            tint = colors.changed;
        else if (here)
            tint = left ? colors.removed : colors.added;
        else if (there || row.kind == Row::folded)
            tint = colors.elsewhere;
        // Equal rows leave the colour unset and get no selection.
        if (tint.isValid()) {
            QTextEdit::ExtraSelection tinted;
            tinted.cursor = QTextCursor(block);
            tinted.format.setBackground(tint);
            // Colours the whole width of the view, so that a blank line opposite an added or
            // removed one shows as well.
            tinted.format.setProperty(QTextFormat::FullWidthSelection, true);
            tints << tinted;
        }
        block = block.next();
    }
    view->setExtraSelections(tints);
}

} // namespace

QList<Row> NoteCompareDialog::compare(const QString &left, const QString &right)
{
    // Splitting an empty text gives one empty line, so neither list is ever empty. A final newline
    // likewise counts as an empty last line.
    const QStringList a = left.split(QLatin1Char('\n'));
    const QStringList b = right.split(QLatin1Char('\n'));
    // Versions of one note differ in a few places: the equal start and end are set aside first, so
    // the line table covers only what lies between.
    qsizetype prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a.at(prefix) == b.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix, or a line would be counted twice: for x, x against
    // x the prefix takes 1, the right side has nothing left, and the second x is removed.
    while (suffix < a.size() - prefix && suffix < b.size() - prefix
           && a.at(a.size() - 1 - suffix) == b.at(b.size() - 1 - suffix))
        ++suffix;
    QList<Row> rows;
    for (qsizetype i = 0; i < prefix; ++i)
        rows << Row{Row::same, a.at(i), b.at(i), 0};
    compare_middle(rows, a.mid(prefix, a.size() - prefix - suffix), b.mid(prefix, b.size() - prefix - suffix));
    for (qsizetype i = suffix; i > 0; --i)
        rows << Row{Row::same, a.at(a.size() - i), b.at(b.size() - i), 0};
    return fold(rows);
}

NoteCompareDialog::NoteCompareDialog(const QString &left_title, const QString &left_text,
                                     const QString &right_title, const QString &right_text, QWidget *parent)
    : ModernDialog(QStringLiteral("Comparar versiones"),
                   QStringLiteral("A la izquierda, la nota como está en el disco; a la derecha, tus cambios."),
                   parent)
{
    auto *panes = new QWidget(container);
    auto *layout = new QHBoxLayout(panes);
    layout->setContentsMargins(0, 0, 0, 0);
    const QList<Row> rows = compare(left_text, right_text);
    for (const bool left : {true, false}) {
        auto *column = new QVBoxLayout;
        auto *caption = new QLabel(left ? QStringLiteral("En el disco: «%1»").arg(left_title)
                                        : QStringLiteral("Tus cambios: «%1»").arg(right_title),
                                   panes);
        // A title containing markup is shown literally instead of being rendered.
        caption->setTextFormat(Qt::PlainText);
        column->addWidget(caption);
        QPlainTextEdit *view = make_view(panes);
        fill(view, rows, left);
        column->addWidget(view, 1);
        layout->addLayout(column, 1);
        (left ? left_view : right_view) = view;
    }
    // Line against line: both sides scroll together.
    for (auto [from, to] : {std::pair{left_view, right_view}, std::pair{right_view, left_view}}) {
        // Linking both directions does not loop forever, since a scroll bar emits valueChanged
        // only when its value really changes. Both views must exist by now.
        connect(from->verticalScrollBar(), &QScrollBar::valueChanged, to->verticalScrollBar(), &QScrollBar::setValue);
        connect(from->horizontalScrollBar(), &QScrollBar::valueChanged, to->horizontalScrollBar(),
                &QScrollBar::setValue);
    }
    insert_above_buttons(panes);
    add_button(QStringLiteral("Cerrar"), QStringLiteral("primary"));
    resize(960, 640);
}

void NoteCompareDialog::show_comparison(QWidget *parent, const QString &left_title, const QString &left_text,
                                        const QString &right_title, const QString &right_text)
{
    // The dialog lives on the stack for the length of the modal run. Its result is ignored because
    // there is nothing to choose.
    NoteCompareDialog dialog(left_title, left_text, right_title, right_text, parent);
    dialog.run_modal();
}
