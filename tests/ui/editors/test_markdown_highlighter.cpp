// The Markdown highlighter: golden dumps of every block's formats and state, and the block-state
// rules the code blocks rely on. scripts/regenerate_goldens.sh rewrites the dumps after an intended
// change; review the diff.
#include "app/markdown/front_matter.h"
#include "app/ui/editors/block_states.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"
#include "test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// The directory macro is joined to the literal at compile time, so it has to be a string literal
// itself. Source notes and golden dumps both come from this folder.
QString fixture(const QString &name)
{
    return QStringLiteral(TANDU_FIXTURES_DIR "/editor/highlighter/") + name;
}

// The highlighter is a temporary with no document, built just to read one field. The format is
// returned by value and so outlives it.
QTextCharFormat hidden_format()
{
    return MarkdownHighlighter(nullptr).hidden_format;
}

QString describe(const QTextCharFormat &f)
{
    // Built on the first call and kept, since describe runs for each format range and, through
    // hidden_at, for single characters. The reference is the format of a newly built highlighter,
    // so one whose hidden_format differed would be spelled out property by property instead.
    static const QTextCharFormat hidden = hidden_format();
    // The match is on the whole format. Hidden text with one more property set is not reported as
    // hidden, and hidden_at then answers false for it.
    if (f == hidden)
        return QStringLiteral("hidden");
    // The golden files hold these parts in this order, so moving a check below changes the dumps
    // even when the colours stay the same. hasProperty tells a value that was set from a default
    // one, which is left out.
    QStringList parts;
    if (f.hasProperty(QTextFormat::FontWeight))
        parts << (f.fontWeight() == QFont::Bold ? QStringLiteral("bold") : QStringLiteral("weight=%1").arg(f.fontWeight()));
    // Italic, like underline below, is printed when it is on. A format that switches it off
    // explicitly looks the same in the dump as one that never mentions it.
    if (f.hasProperty(QTextFormat::FontItalic) && f.fontItalic())
        parts << QStringLiteral("italic");
    if (f.hasProperty(QTextFormat::TextUnderlineStyle) && f.fontUnderline())
        parts << QStringLiteral("underline");
    if (f.hasProperty(QTextFormat::FontPointSize))
        parts << QStringLiteral("%1pt").arg(f.fontPointSize());
    // HexArgb puts the alpha first, so opaque red reads #ffff0000 and a change in transparency
    // alone shows in the dump.
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        parts << QStringLiteral("fg=%1").arg(f.foreground().color().name(QColor::HexArgb));
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        parts << QStringLiteral("bg=%1").arg(f.background().color().name(QColor::HexArgb));
    if (f.hasProperty(QTextFormat::FontCapitalization))
        parts << QStringLiteral("caps=%1").arg(int(f.fontCapitalization()));
    if (f.hasProperty(QTextFormat::FontFamilies))
        parts << QStringLiteral("font=%1").arg(f.fontFamilies().toStringList().join(QLatin1Char(',')));
    return parts.join(QLatin1Char(' '));
}

// One line per block (number, state, text), then one indented line per format range.
QString dump(const QTextDocument &doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // The note's text goes in with the last arg call. Put in earlier, a "%3" written in the
        // note would be taken for a placeholder by the next call.
        out += QStringLiteral("%1 [%2] %3\n").arg(b.blockNumber()).arg(b.userState()).arg(b.text());
        for (const QTextLayout::FormatRange &r : b.layout()->formats())
            out += QStringLiteral("    %1+%2 %3\n").arg(r.start).arg(r.length).arg(describe(r.format));
    }
    return out;
}

// An editor with its highlighter, wired together for one test. The editor has to be declared
// before the pointer, because the constructor takes the document from it; the highlighter is the
// editor's child and is deleted with it, so the pointer must not be deleted here.
struct Fixture {
    NoteEditor editor{nullptr};
    MarkdownHighlighter *highlighter;

    Fixture() : highlighter(new MarkdownHighlighter(editor.document(), &editor))
    {
        // The editor needs this pointer to move the active line with the cursor, which the tests
        // that place a cursor or press keys depend on.
        editor.highlighter = highlighter;
    }
    // Loads a text with no active line and colours it before returning, so states and formats can
    // be read at once, without running the event loop.
    void set_text(const QString &text)
    {
        editor.setPlainText(text);
        // Cleared after setPlainText, because replacing the text can move the cursor and the
        // active line with it, and before rehighlight, which reads it. A test that wants an active
        // line sets it after this call.
        highlighter->active_block = QTextBlock();
        highlighter->rehighlight();
    }
    // A number past the last line gives an invalid block. Its state then reads -1, but its layout
    // is null, so formats and hidden_at need a line that exists.
    QTextBlock block(int n) const { return editor.document()->findBlockByNumber(n); }
    int state(int n) const { return block(n).userState(); }
    QList<QTextLayout::FormatRange> formats(int n) const { return block(n).layout()->formats(); }
    // Looks for the range that covers the column. Ranges are half open: one with start 0 and
    // length 2 covers columns 0 and 1, not 2. The first match decides, as the highlighter's ranges
    // do not overlap, and a column outside them counts as visible.
    bool hidden_at(int line, int column) const
    {
        for (const auto &r : formats(line))
            if (column >= r.start && column < r.start + r.length)
                return describe(r.format) == QLatin1String("hidden");
        return false;
    }
};

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, so the two must
// be renamed together. Tests that need an editor make their own Fixture, which is why the first
// language met in a text has index 0.
class TestHighlighter : public QObject {
    Q_OBJECT
private slots:
    void golden_data();
    void golden();
    void block_state_numbers_skip_closing_fence();
    void languages_beyond_ninety_eight_still_open_blocks();
    void languages_survive_new_text_and_themes();
    void unknown_language_is_not_cached();
    void typing_a_fence_recolours_following_lines();
    void cursor_line_shows_markers_and_read_mode_hides_them();
    void links_show_their_label_data();
    void links_show_their_label();
    void line_left_by_enter_hides_markers_data();
    void line_left_by_enter_hides_markers();
    void header_link_brackets_are_gray_on_active_line();
    void hidden_markers_take_no_room();
    void long_lines_are_coloured_only_at_their_start_data();
    void long_lines_are_coloured_only_at_their_start();
    void front_matter_agrees_with_the_finder_data();
    void front_matter_agrees_with_the_finder();
    void front_matter_follows_its_closing_fence();
    void callout_kind_runs_down_its_lines();
};

void TestHighlighter::long_lines_are_coloured_only_at_their_start_data()
{
    // The lengths are derived from the highlighter's own limit, so the rows still cross it if the
    // limit changes.
    const int limit = MarkdownHighlighter::longest_highlighted_line;
    const QString filler = QString(limit * 3, QLatin1Char('x'));
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("marker"); // a column that would be hidden on a short line, -1 for none
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("state");
    QTest::newRow("bold near the start is drawn") << "**a**" + filler << 0 << 0 << true << 0;
    // The filler takes columns 0 to limit * 3 - 1, so the marker column is exactly the first
    // asterisk after it.
    QTest::newRow("bold past the limit stays plain") << filler + "**a**" << 0 << limit * 3 << false << 0;
    QTest::newRow("long code line keeps its block") << "```py\n" + filler + "\n```\ntexto" << 1 << -1 << false
                                                     << block_state::for_language(0);
    // The blanks after the backticks push the fence past the limit. It must still be recognised as
    // a close, or the bold line below would stay code.
    QTest::newRow("long closing fence still closes") << "```\nx\n```" + QString(limit * 2, QLatin1Char(' ')) + "\n**b**"
                                                      << 2 << -1 << false << block_state::closing_fence;
}

void TestHighlighter::long_lines_are_coloured_only_at_their_start()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, marker);
    QFETCH(bool, hidden);
    QFETCH(int, state);
    Fixture f;
    f.set_text(text);
    QCOMPARE(f.state(line), state);
    if (marker >= 0)
        QCOMPARE(f.hidden_at(line, marker), hidden);
    // Nothing is coloured past the limit.
    for (const QTextLayout::FormatRange &r : f.formats(line))
        QVERIFY(r.start + r.length <= MarkdownHighlighter::longest_highlighted_line);
    // The line after a long closing fence is Markdown again.
    if (state == block_state::closing_fence) {
        QCOMPARE(f.state(line + 1), int(block_state::ordinary));
        QVERIFY(f.hidden_at(line + 1, 0));
    }
}

// The row names are also file names: "markdown active line" is compared with
// markdown_active_line.golden. Renaming a row means renaming its golden file.
void TestHighlighter::golden_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("active_line"); // -1: no active line
    QTest::addColumn<bool>("read_mode");
    QTest::addColumn<QString>("theme");
    QTest::newRow("markdown inactive") << "markdown.md" << -1 << false << "Light";
    QTest::newRow("markdown active line") << "markdown.md" << 11 << false << "Light";
    QTest::newRow("markdown active header") << "markdown.md" << 0 << false << "Light";
    // The active line is set here as well, to pin down what is drawn when a line is active and the
    // editor is read-only at the same time.
    QTest::newRow("markdown read mode") << "markdown.md" << 11 << true << "Light";
    QTest::newRow("fences light") << "fences.md" << -1 << false << "Light";
    QTest::newRow("fences dracula") << "fences.md" << -1 << false << "Dracula";
    QTest::newRow("front matter inactive") << "front_matter.md" << -1 << false << "Light";
    QTest::newRow("front matter active line") << "front_matter.md" << 4 << false << "Light";
    QTest::newRow("front matter unclosed") << "front_matter_unclosed.md" << -1 << false << "Light";
    QTest::newRow("callouts inactive") << "callouts.md" << -1 << false << "Light";
    QTest::newRow("callouts active title") << "callouts.md" << 5 << false << "Light";
    QTest::newRow("callouts active untitled") << "callouts.md" << 12 << false << "Light";
    QTest::newRow("callouts read mode") << "callouts.md" << 5 << true << "Light";
    QTest::newRow("callouts dark") << "callouts.md" << -1 << false << "Dark";
}

void TestHighlighter::golden()
{
    QFETCH(QString, source);
    QFETCH(int, active_line);
    QFETCH(bool, read_mode);
    QFETCH(QString, theme);

    Fixture f;
    f.highlighter->set_theme(theme);
    f.set_text(QString::fromUtf8(test_support::read_file(fixture(source))));
    // This has to follow set_text, which clears the active line and creates the block being looked
    // up.
    if (active_line >= 0)
        f.highlighter->active_block = f.block(active_line);
    f.editor.setReadOnly(read_mode);
    // Assigning active_block is a plain write to a field and recolours nothing, so the whole note
    // is coloured once more before the dump is taken.
    f.highlighter->rehighlight();
    const QString actual = dump(*f.editor.document());

    QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString golden_path = fixture(name + QStringLiteral(".golden"));
    QVERIFY(test_support::matches_golden(golden_path, actual));
}

// Language states start at 2, so index 97 gives 99. Index 98 would give 100, the closing fence's
// number, so from there on the states are one higher: 98 gives 101 and 99 gives 102. The loop
// checks that language_index undoes this on both sides of the gap.
void TestHighlighter::block_state_numbers_skip_closing_fence()
{
    QCOMPARE(block_state::for_language(0), 2);
    QCOMPARE(block_state::for_language(97), 99);
    QCOMPARE(block_state::for_language(98), 101);
    QCOMPARE(block_state::for_language(99), 102);
    for (int index = 0; index < 300; ++index) {
        const int state = block_state::for_language(index);
        QVERIFY(state != block_state::closing_fence);
        QCOMPARE(block_state::language_index(state), std::optional<int>(index));
        QVERIFY(block_state::inside_code(state));
    }
    // Neither state carries a language, although a block without one is still code. Callers must
    // handle the empty result rather than expect an index.
    QCOMPARE(block_state::language_index(block_state::closing_fence), std::nullopt);
    QCOMPARE(block_state::language_index(block_state::code_without_language), std::nullopt);
}

// The 99th language met would have had the closing-fence state: its opening fence then read as a
// closing one and the block after it as ordinary text.
void TestHighlighter::languages_beyond_ninety_eight_still_open_blocks()
{
    QStringList lines;
    for (int i = 0; i < 105; ++i)
        lines << QStringLiteral("```lang%1").arg(i) << QStringLiteral("**code** %1").arg(i) << QStringLiteral("```");
    lines << QStringLiteral("after **all**");
    Fixture f;
    f.set_text(lines.join(QLatin1Char('\n')));
    QCOMPARE(f.highlighter->languages.size(), 105);
    for (int i = 0; i < 105; ++i) {
        const int opening = f.state(3 * i);
        QVERIFY2(opening != block_state::closing_fence, qPrintable(QString::number(i)));
        QCOMPARE(block_state::language_index(opening), std::optional<int>(i));
        QCOMPARE(f.state(3 * i + 1), opening);
        QCOMPARE(f.state(3 * i + 2), block_state::closing_fence);
    }
    QCOMPARE(f.state(3 * 105), block_state::ordinary);
    QVERIFY(f.hidden_at(3 * 105, 6)); // the Markdown after the last block is highlighted as such
}

void TestHighlighter::languages_survive_new_text_and_themes()
{
    Fixture f;
    f.set_text(QStringLiteral("```python\nx\n```\n```go\ny\n```"));
    // go is the second language met, so it has index 1 and state 3. In the new text it is the
    // first one, and a list started afresh would give it state 2; keeping the number shows that
    // the list was neither cleared nor reordered.
    const int go_state = f.state(3);
    f.highlighter->set_theme(QStringLiteral("Dark"));
    f.set_text(QStringLiteral("```go\ny\n```"));
    QCOMPARE(f.highlighter->languages, QStringList({"python", "go"}));
    QCOMPARE(f.state(0), go_state);
}

void TestHighlighter::unknown_language_is_not_cached()
{
    Fixture f;
    f.set_text(QStringLiteral("```python\nx = 1\n```\n```nohaytal\ny\n```"));
    // A known language must be in the cache first, otherwise the next check would also pass if
    // nothing were ever cached.
    QVERIFY(f.highlighter->lexer_cache.contains(QStringLiteral("python")));
    QVERIFY(!f.highlighter->lexer_cache.contains(QStringLiteral("nohaytal")));
    QCOMPARE(f.formats(4).size(), 1); // the whole line in the code format only
}

void TestHighlighter::typing_a_fence_recolours_following_lines()
{
    Fixture f;
    f.set_text(QStringLiteral("intro\n**a**\n**b**"));
    QCOMPARE(f.state(1), block_state::ordinary);
    QTextCursor c(f.editor.document());
    c.insertText(QStringLiteral("```python\n"));
    QVERIFY(block_state::inside_code(f.state(0)));
    // The new block has no closing fence and runs to the end of the text. The edit itself must
    // carry the state down through the lines nobody touched, as no rehighlight is called here.
    for (int n = 1; n < 4; ++n)
        QCOMPARE(f.state(n), f.state(0));
    QVERIFY(!f.hidden_at(2, 0)); // code: the asterisks are text now
}

void TestHighlighter::cursor_line_shows_markers_and_read_mode_hides_them()
{
    Fixture f;
    f.set_text(QStringLiteral("**uno**\n**dos**"));
    f.editor.show();
    QTextCursor c(f.editor.document());
    c.movePosition(QTextCursor::NextBlock);
    f.editor.setTextCursor(c); // the editor moves the active block along with the cursor
    QVERIFY(f.hidden_at(0, 0));
    QVERIFY(!f.hidden_at(1, 0));

    c.movePosition(QTextCursor::Start);
    f.editor.setTextCursor(c);
    QVERIFY(!f.hidden_at(0, 0));
    QVERIFY(f.hidden_at(1, 0)); // the line just left hides its markers again

    f.editor.setReadOnly(true);
    QVERIFY(f.hidden_at(0, 0));
    f.editor.setReadOnly(false);
    QVERIFY(!f.hidden_at(0, 0));
}

void TestHighlighter::line_left_by_enter_hides_markers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter_at_start");
    QTest::addColumn<int>("marker_line"); // where the typed line ends up
    QTest::newRow("header, enter at end") << QStringLiteral("## Titulo") << false << 1;
    QTest::newRow("bold, enter at end") << QStringLiteral("**fuerte**") << false << 1;
    QTest::newRow("header, enter at start") << QStringLiteral("## Titulo") << true << 2;
}

void TestHighlighter::line_left_by_enter_hides_markers()
{
    QFETCH(QString, typed);
    QFETCH(bool, enter_at_start);
    QFETCH(int, marker_line);
    Fixture f;
    f.set_text(QStringLiteral("antes\n"));
    f.editor.show();
    QTextCursor c(f.editor.document());
    c.movePosition(QTextCursor::End);
    f.editor.setTextCursor(c);
    // Typed as a user does: the cursor sits in the new line while its text grows.
    QTest::keyClicks(&f.editor, typed);
    if (enter_at_start)
        QTest::keyClick(&f.editor, Qt::Key_Home);
    QTest::keyClick(&f.editor, Qt::Key_Return);
    // Confirms that the typed text is on the expected line and unchanged before its markers are
    // looked at.
    QCOMPARE(f.block(marker_line).text(), typed);
    if (enter_at_start) {
        // The typed line moved down with the cursor: it is still the one being edited.
        QVERIFY(!f.hidden_at(marker_line, 0));
        return;
    }
    // The x goes into the new line, so the markers must be hidden once editing has gone on there,
    // not just at the moment the cursor left.
    QTest::keyClicks(&f.editor, QStringLiteral("x"));
    QVERIFY(f.hidden_at(marker_line, 0));
}

void TestHighlighter::header_link_brackets_are_gray_on_active_line()
{
    Fixture f;
    f.set_text(QStringLiteral("ver [[#Meta]]"));
    // The active line is set by hand, so the line has to be coloured again before its formats are
    // read.
    f.highlighter->active_block = f.block(0);
    f.highlighter->rehighlightBlock(f.block(0));
    // Stays false unless a range covers exactly columns 4 and 5, the opening brackets after "ver
    // ". Brackets merged with the text beside them would fail the test too.
    bool gray_brackets = false;
    for (const auto &r : f.formats(0))
        if (r.start == 4 && r.length == 2)
            gray_brackets = r.format.foreground().color() == QColor(QStringLiteral("gray"));
    QVERIFY(gray_brackets);
}

// The embed and image rows expect nothing visible, as the whole source is hidden there. On the
// active line the markers are shown, yet just the label is drawn as a link.
void TestHighlighter::links_show_their_label_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("shown");  // the characters not hidden
    QTest::addColumn<QString>("linked"); // the characters drawn as a link, ranges joined by "|"
    QTest::newRow("wiki") << "ver [[Nota]] ya" << false << "ver Nota ya" << "Nota";
    QTest::newRow("alias") << "[[Carpeta/Nota|otro nombre]] fin" << false << "otro nombre fin" << "otro nombre";
    QTest::newRow("heading") << "[[Nota#Parte 2]]" << false << "Nota#Parte 2" << "Nota#Parte 2";
    QTest::newRow("heading of the note itself") << "[[#Meta]]" << false << "#Meta" << "#Meta";
    QTest::newRow("markdown") << "[texto](ruta/nota.md \"t\") y" << false << "texto y" << "texto";
    QTest::newRow("web") << "ver https://example.com/a y [sitio](https://x.org)" << false
                         << "ver https://example.com/a y sitio" << "https://example.com/a|sitio";
    QTest::newRow("two on a line") << "[[A|uno]] [[B]]" << false << "uno B" << "uno|B";
    QTest::newRow("an embed is drawn, not linked") << "![[Nota]]" << false << "" << "";
    QTest::newRow("an image is drawn, not linked") << "![x](y.md)" << false << "" << "";
    QTest::newRow("inline code holds none") << "`[[Nota]]`" << false << "[[Nota]]" << "";
    QTest::newRow("the active line shows everything") << "[[Nota|alias]] y [t](a.md)" << true
                                                       << "[[Nota|alias]] y [t](a.md)" << "alias|t";
}

void TestHighlighter::links_show_their_label()
{
    QFETCH(QString, line);
    QFETCH(bool, active);
    QFETCH(QString, shown);
    QFETCH(QString, linked);
    Fixture f;
    f.set_text(line);
    if (active) {
        f.highlighter->active_block = f.block(0);
        f.highlighter->rehighlightBlock(f.block(0));
    }
    QString visible;
    // Rebuilds what a reader would see, one column at a time, so a marker left visible or a label
    // letter hidden by mistake shows up in the compared string.
    for (int i = 0; i < line.size(); ++i)
        if (!f.hidden_at(0, i))
            visible += line.at(i);
    QCOMPARE(visible, shown);
    QStringList links;
    for (const auto &r : f.formats(0))
        if (r.format.fontUnderline())
            links << line.mid(r.start, r.length);
    QCOMPARE(links.join(u'|'), linked);
}

void TestHighlighter::hidden_markers_take_no_room()
{
    Fixture f;
    f.editor.resize(600, 200);
    f.editor.show();
    // Measuring needs a real layout at the width set above, so the test waits until the window is
    // on screen before it loads the text.
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    f.set_text(QStringLiteral("########## x\n*************** x"));
    const QTextBlock block = f.block(0);
    // The layout may be worked out lazily. Without this call lineAt(0) could be asked for a line
    // that has not been created yet.
    f.editor.document()->documentLayout()->blockBoundingRect(block); // lays the block out
    const QTextLine line = block.layout()->lineAt(0);
    // Ten hidden hashes end before a pixel: the blank and the title start where the line does.
    QVERIFY2(line.cursorToX(10) < 1.0, qPrintable(QString::number(line.cursorToX(10))));
}

// The editor draws as front matter exactly the block the exports leave out.
void TestHighlighter::front_matter_agrees_with_the_finder_data()
{
    QTest::addColumn<QString>("text");
    const QString yaml = QStringLiteral("k: v\n");
    QTest::newRow("plain") << "---\ntitle: A\n---\n# H";
    QTest::newRow("dots close") << "---\na: 1\n...\ntexto";
    QTest::newRow("empty block") << "---\n---\ntexto";
    QTest::newRow("blanks after fences") << "---  \na: 1\n--- \nb";
    QTest::newRow("bom") << QString(QChar(0xFEFF)) + "---\na: 1\n---\n";
    QTest::newRow("unclosed") << "---\ntitle: A\n# H";
    QTest::newRow("not on the first line") << "\n---\na: 1\n---";
    QTest::newRow("four dashes") << "----\na\n---";
    QTest::newRow("only a fence") << "---";
    QTest::newRow("a rule further down is the end") << "---\nuno\ndos\n---\ntres\n---";
    // The limit counts both fences: one opening line, max_lines - 2 of YAML and the closing fence
    // make exactly max_lines. The next row has one more YAML line, which puts the fence at
    // max_lines + 1, out of reach.
    QTest::newRow("closing fence on the last allowed line") << "---\n" + yaml.repeated(front_matter::max_lines - 2) + "---\nx";
    QTest::newRow("closing fence one line too far") << "---\n" + yaml.repeated(front_matter::max_lines - 1) + "---\nx";
}

void TestHighlighter::front_matter_agrees_with_the_finder()
{
    QFETCH(QString, text);
    Fixture f;
    f.set_text(text);
    const std::optional<front_matter::Block> block = front_matter::find(text);
    int lines = 0;
    for (QTextBlock b = f.editor.document()->begin(); b.isValid(); b = b.next())
        lines += block_state::in_front_matter(b.userState()) ? 1 : 0;
    QCOMPARE(lines, block ? block->line_count : 0);
    // Compared both ways: the first line must be in the opening state when the finder has a block
    // and must not be when it has none, as with an unclosed fence.
    QCOMPARE(f.state(0) == block_state::front_matter_open, block.has_value());
    if (block)
        QCOMPARE(f.state(block->line_count - 1), block_state::front_matter_close);
}

// The first line opens front matter only once a closing fence exists; typing or removing that
// fence, lines further down, has the first line looked at again.
void TestHighlighter::front_matter_follows_its_closing_fence()
{
    Fixture f;
    f.set_text(QStringLiteral("---\ntitle: x\ncuerpo **b**"));
    QCOMPARE(f.state(0), block_state::ordinary);
    QSignalSpy redraw(f.highlighter, &MarkdownHighlighter::decorations_changed);
    QSignalSpy changed(f.editor.document(), &QTextDocument::contentsChanged);

    QTextCursor c(f.block(2));
    c.insertText(QStringLiteral("---\n"));
    // Drops the signals of the insertion itself, a real edit. Those counted from here on could
    // come just from the recolouring, which is what the last check of this part is about.
    changed.clear();
    // The first line lies above the edit and is looked at again later, so the test has to let the
    // event loop run until its state changes. The other states are read after this wait, not
    // before.
    QTRY_COMPARE(f.state(0), block_state::front_matter_open);
    QCOMPARE(f.state(1), block_state::front_matter_line);
    QCOMPARE(f.state(2), block_state::front_matter_close);
    QCOMPARE(f.state(3), block_state::ordinary);
    // In "cuerpo **b**" the first asterisk is at column 7.
    QVERIFY(f.hidden_at(3, 7)); // the body is Markdown again
    QVERIFY(!redraw.isEmpty());
    QVERIFY(changed.isEmpty()); // a change of look only: nothing for the autosave

    // Selects the fence's text without its line break, so the replacement keeps four lines and
    // takes away nothing but the fence.
    c = QTextCursor(f.block(2));
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(QStringLiteral("texto"));
    QTRY_COMPARE(f.state(0), block_state::ordinary);
    for (int n = 0; n < 4; ++n)
        QCOMPARE(f.state(n), block_state::ordinary);
}

void TestHighlighter::callout_kind_runs_down_its_lines()
{
    Fixture f;
    f.set_text(QStringLiteral("> [!note] Título\n> uno\n> dos\nfuera"));
    QCOMPARE(block_state::callout_kind(f.state(0)), 0);
    QVERIFY(block_state::is_callout_title(f.state(0)));
    QCOMPARE(block_state::callout_kind(f.state(2)), 0);
    QVERIFY(!block_state::is_quote(f.state(3)));

    QSignalSpy redraw(f.highlighter, &MarkdownHighlighter::decorations_changed);
    QTextCursor c(f.block(0));
    // In "> [!note]" the word takes columns 4 to 7, so selecting from 4 to 8 replaces the kind and
    // leaves the brackets. The block's position is added because cursor positions count from the
    // start of the document.
    c.setPosition(f.block(0).position() + 4);
    c.setPosition(f.block(0).position() + 8, QTextCursor::KeepAnchor);
    c.insertText(QStringLiteral("danger"));
    const int danger = 4;
    // Read straight after the edit, with no wait: unlike front matter, a callout's change runs
    // downwards and reaches the body lines during the insertion.
    QCOMPARE(block_state::callout_kind(f.state(0)), danger);
    // The body lines look the same whatever the kind: only their state, and so the box, changes.
    QCOMPARE(block_state::callout_kind(f.state(1)), danger);
    QCOMPARE(block_state::callout_kind(f.state(2)), danger);
    // Three lines change state, the title and two of body, and at least that many redraw signals
    // are expected. A body line whose formats stay equal must still announce its new state, or its
    // box would keep the old look.
    QVERIFY(redraw.size() >= 3);

    // Without its header the box is a plain quote.
    c = QTextCursor(f.block(0));
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // The new text still begins with ">", so the three lines remain one quote. The body lines must
    // give up the old kind and report -1 although they were not edited.
    c.insertText(QStringLiteral("> ya no"));
    for (int n = 0; n < 3; ++n) {
        QVERIFY(block_state::is_quote(f.state(n)));
        QCOMPARE(block_state::callout_kind(f.state(n)), -1);
    }
}

// Supplies the program's entry point for this class. As the class is declared in a .cpp with
// Q_OBJECT, the moc include below must come after its declaration.
TANDU_TEST_MAIN(TestHighlighter)
#include "test_markdown_highlighter.moc"
