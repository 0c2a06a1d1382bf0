// The blocks the editor paints behind quotes, callouts and front matter, read back from the pixels
// of the real widget.
#include "app/themes/theme_manager.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"
#include "test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace {

// A shown editor with its highlighter attached, for reading colours back from its pixels. The
// editor is declared first because members are built in that order and the highlighter needs its
// document.
struct Painted {
    NoteEditor editor{nullptr};
    MarkdownHighlighter *highlighter;

    explicit Painted(const QString &theme = QStringLiteral("Light"))
        : highlighter(new MarkdownHighlighter(editor.document(), &editor))
    {
        editor.highlighter = highlighter;
        // A change of decoration can affect lines whose text and formats stay the same, which Qt
        // has no reason to repaint; this signal asks for the whole viewport. The empty qOverload
        // picks the update() that takes no arguments.
        QObject::connect(highlighter, &MarkdownHighlighter::decorations_changed, editor.viewport(),
                         qOverload<>(&QWidget::update));
        // The editor and the highlighter each keep a theme of their own, so both have to be given
        // the same one.
        editor.apply_theme(theme);
        highlighter->set_theme(theme);
        editor.resize(700, 500);
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor))
            qWarning("the editor was never shown");
    }
    void set_text(const QString &text)
    {
        editor.setPlainText(text);
        // No line is being edited: every marker is hidden and every box drawn.
        highlighter->active_block = QTextBlock();
        // Has to come last, so that the formats are worked out for the new text and with no active
        // line.
        highlighter->rehighlight();
    }
    // The middle of block n, in viewport coordinates.
    int middle_of(int n) const
    {
        const QTextBlock b = editor.document()->findBlockByNumber(n);
        // The rectangle is in document coordinates, counted from the top of the note, so the
        // scroll position has to be subtracted to get a row of the viewport.
        const QRectF r = editor.document()->documentLayout()->blockBoundingRect(b);
        return int(r.center().y()) - editor.verticalScrollBar()->value();
    }
    QImage shot() { return editor.viewport()->grab().toImage(); }
    // Takes a fresh picture and reads it 3 pixels in from the bottom right corner, so it holds
    // only for texts too short to reach down there.
    QColor background() { return shot().pixelColor(editor.viewport()->width() - 3, editor.viewport()->height() - 3); }
};

// Compares colours with a tolerance of 4 per channel, which absorbs the rounding of blended
// colours: 200 and 204 match, 200 and 205 don't. Alpha is ignored.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 4 && qAbs(a.green() - b.green()) <= 4 && qAbs(a.blue() - b.blue()) <= 4;
}

QString show(const QColor &c) { return c.name(); }

} // namespace

class TestNoteEditorBlocks : public QObject {
    Q_OBJECT
private slots:
    void callout_box_and_bar_data();
    void callout_box_and_bar();
    void plain_quote_has_a_bar_and_no_box();
    void front_matter_is_a_muted_box();
    void right_to_left_callout_has_its_bar_on_the_right();
    void box_goes_on_past_the_top_of_the_screen();
    void retyped_kind_repaints_the_box();
};

// "type" is the word written in the note, "kind" the name its colours are looked up by. The rows
// show that case doesn't matter and that an unknown word takes the colours of "note".
void TestNoteEditorBlocks::callout_box_and_bar_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("kind");
    QTest::newRow("note, light") << "Light" << "note" << "note";
    QTest::newRow("warning, dark") << "Dark" << "WARNING" << "warning";
    QTest::newRow("unknown type falls back to note") << "Dracula" << "pregunta" << "note";
    QTest::newRow("danger, midnight gold") << "Midnight Gold" << "danger" << "danger";
    QTest::newRow("tip, anuppuccin") << "AnuPpuccin" << "tip" << "tip";
}

void TestNoteEditorBlocks::callout_box_and_bar()
{
    QFETCH(QString, theme);
    QFETCH(QString, type);
    QFETCH(QString, kind);
    Painted p(theme);
    // The blocks count from 0: "texto" is 0, the callout 2 to 4, "fuera" 6, with empty lines at 1
    // and 5.
    p.set_text(QStringLiteral("texto\n\n> [!%1] Título\n> primera\n> segunda\n\nfuera").arg(type));
    const QColor bg = p.background();
    const BlockColors &colors = ThemeManager::get_colors(theme).blocks;
    const QImage img = p.shot();
    // Far enough to the right to be past these short texts, yet still inside the box.
    const int right = p.editor.viewport()->width() - 20;
    // The title and both body lines must look the same: the accent bar at the left edge and the
    // fill at the right. The fill is compared as it looks on top of this page's background, not as
    // a bare colour.
    for (int line : {2, 3, 4}) {
        const int y = p.middle_of(line);
        QVERIFY2(near(img.pixelColor(1, y), colors.callout_accent(kind)), qPrintable(show(img.pixelColor(1, y))));
        QVERIFY2(near(img.pixelColor(right, y), colors.callout_fill_over(kind, bg)),
                 qPrintable(show(img.pixelColor(right, y)) + " vs " + show(colors.callout_fill_over(kind, bg))));
    }
    // Outside the box: the editor's own background.
    QVERIFY(near(img.pixelColor(right, p.middle_of(0)), bg));
    QVERIFY(near(img.pixelColor(right, p.middle_of(6)), bg));
    QVERIFY(near(img.pixelColor(1, p.middle_of(6)), bg));
}

void TestNoteEditorBlocks::plain_quote_has_a_bar_and_no_box()
{
    Painted p;
    p.set_text(QStringLiteral("> una cita\n> > anidada\nfuera"));
    const QImage img = p.shot();
    const QColor bar = ThemeManager::get_colors(QStringLiteral("Light")).blocks.quote_bar;
    const QColor bg = p.background();
    QVERIFY2(near(img.pixelColor(1, p.middle_of(0)), bar), qPrintable(show(img.pixelColor(1, p.middle_of(0)))));
    // At the right edge a plain quote shows the page itself, which is what sets it apart from a
    // callout.
    QVERIFY(near(img.pixelColor(p.editor.viewport()->width() - 20, p.middle_of(0)), bg));
    // The nested line has a second bar where its second ">" stands, and both bars run through it.
    const QTextBlock nested = p.editor.document()->findBlockByNumber(1);
    // In "> > anidada" the second ">" is character 2, and cursorToX(2) gives its left edge. One
    // pixel more, below, lands inside the bar.
    const qreal second = nested.layout()->lineAt(0).cursorToX(2);
    QVERIFY(near(img.pixelColor(1, p.middle_of(1)), bar));
    QVERIFY2(near(img.pixelColor(int(second) + 1, p.middle_of(1)), bar), qPrintable(show(img.pixelColor(int(second) + 1, p.middle_of(1)))));
    // A line without ">" ends the quote, even with no empty line in between.
    QVERIFY(near(img.pixelColor(1, p.middle_of(2)), bg));
}

void TestNoteEditorBlocks::front_matter_is_a_muted_box()
{
    Painted p;
    p.set_text(QStringLiteral("---\ntitle: x\n---\ncuerpo"));
    const QImage img = p.shot();
    const QColor fill = ThemeManager::get_colors(QStringLiteral("Light")).blocks.front_matter_fill;
    const int right = p.editor.viewport()->width() - 20;
    // Both fences belong to the box as well as the line between them.
    for (int line : {0, 1, 2})
        QVERIFY2(near(img.pixelColor(right, p.middle_of(line)), fill), qPrintable(show(img.pixelColor(right, p.middle_of(line)))));
    QVERIFY(near(img.pixelColor(right, p.middle_of(3)), p.background()));
}

void TestNoteEditorBlocks::right_to_left_callout_has_its_bar_on_the_right()
{
    Painted p;
    p.set_text(QStringLiteral("> [!tip] نصيحة\n> هذا نص عربي"));
    const QImage img = p.shot();
    const QColor accent = ThemeManager::get_colors(QStringLiteral("Light")).blocks.callout_accent(QStringLiteral("tip"));
    const int width = p.editor.viewport()->width();
    // The title line too, though Qt lays it out left to right for the hidden "[!tip]" before it.
    for (int line : {0, 1}) {
        // Everything is mirrored: the accent is looked for 2 pixels in from the right edge, and it
        // must be missing at the left, where the other callouts have it.
        const int y = p.middle_of(line);
        QVERIFY2(near(img.pixelColor(width - 2, y), accent), qPrintable(show(img.pixelColor(width - 2, y))));
        QVERIFY(!near(img.pixelColor(1, y), accent));
    }
}

// A callout longer than the screen, scrolled into its middle: the lines on screen still lie in
// its box, though its first line is far above.
void TestNoteEditorBlocks::box_goes_on_past_the_top_of_the_screen()
{
    Painted p;
    QString text = QStringLiteral("> [!example] Largo\n");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("> línea %1\n").arg(i);
    p.set_text(text + QStringLiteral("fuera"));
    // Half of the range puts both the title and the closing "fuera" far outside the view.
    p.editor.verticalScrollBar()->setValue(p.editor.verticalScrollBar()->maximum() / 2);
    const QImage img = p.shot();
    const QColor accent = ThemeManager::get_colors(QStringLiteral("Light")).blocks.callout_accent(QStringLiteral("example"));
    // Rows next to the top edge, in the middle and next to the bottom edge, so a bar that started
    // late or stopped early would be noticed.
    for (int y : {2, p.editor.viewport()->height() / 2, p.editor.viewport()->height() - 3})
        QVERIFY2(near(img.pixelColor(1, y), accent), qPrintable(QString::number(y) + " " + show(img.pixelColor(1, y))));
}

namespace {
// The region the viewport was asked to paint, summed up.
class PaintedRegion : public QObject {
public:
    // Grows with each paint event, so it holds everything painted since the filter was installed.
    QRegion region;
    // Only looks on: returning false lets the viewport handle the event as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};
} // namespace

void TestNoteEditorBlocks::retyped_kind_repaints_the_box()
{
    Painted p;
    p.set_text(QStringLiteral("> [!note] T\n> cuerpo"));
    // Lets the repaints still pending from set_text() happen first; otherwise they would be taken
    // for the effect of the edit.
    QCoreApplication::processEvents();
    PaintedRegion painted;
    p.editor.viewport()->installEventFilter(&painted);
    QTextCursor c(p.editor.document()->begin());
    // In "> [!note]" the characters 4 to 7 are "note", so the selection 4 to 8 replaces just that
    // word.
    c.setPosition(4);
    c.setPosition(8, QTextCursor::KeepAnchor);
    c.insertText(QStringLiteral("danger"));
    // The body line's text and formats are as before, so Qt alone would not repaint it; its box
    // takes the new colour all the same.
    const QPoint body(p.editor.viewport()->width() - 20, p.middle_of(1));
    // Repaints wait for the event loop, so the check is retried while events are handled. It has
    // to precede shot(), because grabbing the viewport paints it too and would fill the region by
    // itself.
    QTRY_VERIFY(painted.region.contains(body));
    const QColor danger = ThemeManager::get_colors(QStringLiteral("Light")).blocks.callout_accent(QStringLiteral("danger"));
    QVERIFY(near(p.shot().pixelColor(1, p.middle_of(1)), danger));
}

TANDU_TEST_MAIN(TestNoteEditorBlocks)
#include "test_note_editor_blocks.moc"
