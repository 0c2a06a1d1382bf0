// Read mode: the note rendered in place of the editor, through the real editor area on a small
// vault: no front matter, callouts as boxes, images from the vault only, links followed on a plain
// click, and the place kept both ways.
#include "app/exporters/common/export_html.h"
#include "app/markdown/callout.h"
#include "app/themes/theme_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/note_read_view.h"
#include "app/ui/editors/read_view_html.h"
#include "dialog_recorder.h"
#include "editor_fixture.h"
#include "vault_fixture.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

using vault_fixture::Vault;

namespace {

// The sample is arranged so each test has something of its own to find. "Portada" appears only in
// the front matter, so its absence from the page shows the block was dropped. The paragraphs after
// "## Final" leave room to scroll that heading to the top. "{outside}" is a placeholder that
// Fixture fills in before the note is written to the vault.
const QByteArray kNote = "---\n"
                         "title: Portada\n"
                         "tags: [uno, dos]\n"
                         "---\n"
                         "# Encabezado uno\n"
                         "\n"
                         "Un ==resaltado== aquí.\n"
                         "\n"
                         "Ver [la otra](sub/otra.md) o [fuera](../{outside}) o [arriba](#final).\n"
                         "\n"
                         "> [!warning] Cuidado\n"
                         "> Dentro de la caja.\n"
                         "\n"
                         "> Cita simple\n"
                         "\n"
                         "![rojo](Adjuntos/rojo.png) ![lejos](/tmp/tandu-no-vault/azul.png)\n"
                         "\n"
                         "## Final\n"
                         "\n"
                         "Uno.\n\nDos.\n\nTres.\n\nCuatro.\n\nCinco.\n\nSeis.\n";

QByteArray long_note()
{
    QByteArray text;
    for (int i = 1; i <= 300; ++i)
        text += "Párrafo " + QByteArray::number(i) + " con algo de texto.\n\n";
    return text;
}

// A note past NoteReadView::kWholeAtOnce, of what long notes hold: headings, paragraphs with
// links, lists, callouts, quotes, code and tables; "Sección N" starts line 9 * (N - 1) + 5 ahead
// of the tables and code that some sections add. Without tables, each block of the editor is a line.
QString long_mixed_note(bool tables = true)
{
    QString text = QStringLiteral("---\ntitle: Larga\n---\n");
    // The length is tied to kWholeAtOnce, so the note stays more than twice the limit if that
    // constant is changed. The number of sections follows from it, and a caller that wants a given
    // section has to check that it exists.
    for (int section = 1; text.size() <= NoteReadView::kWholeAtOnce * 2; ++section) {
        text += QStringLiteral("## Sección %1\n\nTexto con **negrita** y un [enlace](https://example.com).\n\n"
                               "- uno\n- dos con ==resaltado==\n\n> [!tip] Consejo %1\n> Dentro.\n\n")
                    .arg(section);
        // Every third section has code, so section 81 has it and section 80 does not. The line
        // arithmetic in long_note_keeps_the_place_while_it_comes_in() depends on this.
        if (section % 3 == 0)
            text += QStringLiteral("```cpp\nint f() { return %1; }\n```\n\n").arg(section);
        if (tables && section % 4 == 0)
            text += QStringLiteral("| a | b |\n|---|---|\n| %1 | dos |\n\n").arg(section);
    }
    return text + QStringLiteral("Fin de la nota.\n");
}

// The note's line of "## Sección N" in long_mixed_note().
int section_line(const QString &note, int section)
{
    // The newline in the search text keeps "## Sección 8" from matching "## Sección 80". Counting
    // the line breaks ahead of the match and adding 1 gives a line number that starts at 1, which
    // leaves 0 free to mean that the note has no such section.
    const qsizetype at = note.indexOf(QStringLiteral("## Sección %1\n").arg(section));
    return at < 0 ? 0 : int(QStringView(note).left(at).count(u'\n')) + 1;
}

// qWaitFor() keeps the event loop running while it polls, so queued work can be delivered to the
// view. It returns as soon as the page is complete, and gives false after 30 seconds, which the
// callers turn into a test failure.
bool wait_complete(NoteReadView *view)
{
    return QTest::qWaitFor([view] { return view->is_complete(); }, 30'000);
}

// The 40 by 20 size and the flat colour are what images_only_from_the_vault() checks after the
// image has gone through the vault and the view. PNG is lossless, so the colour can be compared
// exactly.
QByteArray png(const QColor &color)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

using editor_fixture::load;

// The first block of the view whose text starts with `start`.
QTextBlock block_starting(const QTextDocument *doc, const QString &start)
{
    // Blocks are walked in document order and the first match wins. With no match the result is an
    // invalid block, so callers test isValid() before relying on its text or state.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        if (block.text().startsWith(start))
            return block;
    return {};
}

// The viewport position of the middle of a link's text.
QPoint link_point(NoteReadView *view, const QString &href)
{
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        // A link has no object of its own in a QTextDocument: it is a run of characters whose
        // format carries the address. So each fragment of each block is looked at, and the address
        // must match `href` exactly.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() == href) {
                QTextCursor cursor(view->document());
                // One character into the fragment, so that the point falls inside the link and not
                // on its leading edge. cursorRect() answers in viewport coordinates for the
                // current scroll position, which is what mouseClick() on the viewport needs.
                // Nothing is scrolled here, so the link must already be in sight.
                cursor.setPosition(fragment.position() + 1);
                return view->cursorRect(cursor).center();
            }
        }
    }
    // No such link: a negative x, which the caller checks before it clicks.
    return {-1, -1};
}

// A fresh vault and a visible editor area for one test. Member order matters: `area` and `outside`
// are both initialised from `vault`, so it has to be declared first, and it is then destroyed
// last, after the area that uses it.
struct Fixture {
    Vault vault;
    EditorArea area{vault.fm()};
    // A note beside the vault, that a link may name but never open.
    QString outside = QFileInfo(vault.path()).fileName() + QStringLiteral("-fuera.md");
    Fixture()
    {
        QByteArray note = kNote;
        // The name of the outside note depends on the vault's folder, so it is known only at run
        // time and has to be put into the text before the note is written.
        note.replace("{outside}", outside.toUtf8());
        vault.write(QStringLiteral("Lectura.md"), note);
        test_support::write_file(QFileInfo(vault.path()).absolutePath(), outside, "# fuera\n");
        vault.write(QStringLiteral("sub/otra.md"), "# Otra\n");
        vault.write(QStringLiteral("Adjuntos/rojo.png"), png(Qt::red));
        vault.write(QStringLiteral("Largo.md"), long_note());
        vault.write(QStringLiteral("Codigo.md"), "Antes.\n\n```python\ndef hola():\n    return \"mundo\"\n```\n");
        // A fixed size gives the views a known width to wrap at and a height that the long notes
        // overflow. The area must also be shown, because isVisible() on its children is false
        // while the parent is hidden.
        area.resize(700, 500);
        area.show();
    }
    // The outside note lies in the vault's parent folder, so it is removed by name here. The
    // destructor body runs before the members are destroyed, so the vault's path can still be
    // asked for.
    ~Fixture() { QFile::remove(QFileInfo(vault.path()).absolutePath() + u'/' + outside); }
};

} // namespace

// Qt Test calls the private slots as tests. A slot ending in _data fills the table for the one
// with the same name, which then runs once per row. Each test that opens the editor area builds
// its own Fixture, so no row sees the theme, scroll position or files left by another.
class TestNoteReadView : public QObject {
    Q_OBJECT
private slots:
    void blocks_know_their_lines_data();
    void blocks_know_their_lines();
    void shows_rendered_note_without_front_matter();
    void images_only_from_the_vault();
    void keeps_the_place_both_ways();
    void plain_click_follows_links_data();
    void plain_click_follows_links();
    void paints_callout_box_and_quote_bar_data();
    void paints_callout_box_and_quote_bar();
    void code_takes_the_theme_colours_data();
    void code_takes_the_theme_colours();
    void theme_change_keeps_the_place();
    void folder_page_and_unreadable_note_stay_in_the_editor();
    void long_note_comes_in_as_the_whole_page_data();
    void long_note_comes_in_as_the_whole_page();
    void long_note_keeps_the_place_while_it_comes_in();
    void long_note_left_or_recoloured_while_coming_in();
};

void TestNoteReadView::blocks_know_their_lines_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("heading, paragraph, tight list")
        << QStringLiteral("# A\n\npárrafo\n\n- x\n- y\n") << QList<int>{1, 3, 5, 6};
    QTest::newRow("front matter counted")
        << QStringLiteral("---\ntitle: T\n---\n# A\n\ntexto\n") << QList<int>{4, 6};
    QTest::newRow("loose list") << QStringLiteral("- x\n\n- y\n") << QList<int>{1, 3};
    // The callout's text is the paragraph its header line opens: it starts on line 1 too.
    QTest::newRow("callout and code")
        << QStringLiteral("> [!tip] T\n> dentro\n\n```\ncódigo\n```\n") << QList<int>{1, 1, 4};
    QTest::newRow("table cells") << QStringLiteral("| a | b |\n|---|---|\n| c | d |\n") << QList<int>{1, 1, 3, 3};
}

void TestNoteReadView::blocks_know_their_lines()
{
    QFETCH(QString, markdown);
    QFETCH(QList<int>, lines);
    // The callback accepts everything and the look is left at its default, since only line numbers
    // are checked here.
    const read_view_html::Page page = read_view_html::page(markdown, [](const QString &) { return true; }, {});
    QTextDocument doc;
    doc.setHtml(page.html);
    QList<int> found;
    // The line travels in the block's user state, which setHtml() restores from the page. Blocks
    // that carry no line give 0 or less and are left out, so the expected lists hold only blocks
    // tied to a line of the note.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (const int line = export_html::source_line(block.userState()); line > 0)
            found << line;
    QCOMPARE(found, lines);
    QVERIFY2(!doc.toPlainText().contains(QLatin1String("title:")), qPrintable(doc.toPlainText()));
}

void TestNoteReadView::shows_rendered_note_without_front_matter()
{
    Fixture f;
    QVERIFY(load(f.area, QStringLiteral("Lectura.md")));
    const QString before = f.area.text_editor->get_markdown_text();
    // Making the editor read-only is what turns read mode on: the area then shows the rendered
    // view in its place. The tests below enter and leave read mode in the same way.
    f.area.text_editor->setReadOnly(true);
    QVERIFY(f.area.showing_rendered());
    NoteReadView *view = f.area.read_view;
    QVERIFY(view->isVisible());
    QVERIFY(view->isReadOnly());

    const QString shown = view->toPlainText();
    QVERIFY2(shown.contains(QLatin1String("Encabezado uno")), qPrintable(shown));
    QVERIFY2(!shown.contains(QLatin1String("title:")) && !shown.contains(QLatin1String("Portada")), qPrintable(shown));
    // The only '#' characters in the sample are heading marks and the address of a link, and
    // neither belongs in the visible text.
    QVERIFY2(!shown.contains(QLatin1String("[!warning]")) && !shown.contains(u'#'), qPrintable(shown));

    // The callout's title and body are one box of kind "warning"; the plain quote is no callout.
    const QTextBlock title = block_starting(view->document(), QStringLiteral("Cuidado"));
    const QTextBlock inside = block_starting(view->document(), QStringLiteral("Dentro de la caja."));
    const QTextBlock quote = block_starting(view->document(), QStringLiteral("Cita simple"));
    QVERIFY(title.isValid() && inside.isValid() && quote.isValid());
    // One integer per block carries several facts, which these helpers unpack: the callout kind,
    // whether the block is its title, and the quote depth. A kind of -1 means no callout, which is
    // how the plain quote, at depth 1, is told apart from the box.
    QCOMPARE(export_html::callout_kind(title.userState()), int(callout::Kind::warning));
    QVERIFY(export_html::is_callout_title(title.userState()));
    QCOMPARE(export_html::callout_kind(inside.userState()), int(callout::Kind::warning));
    QCOMPARE(export_html::callout_kind(quote.userState()), -1);
    QCOMPARE(export_html::quote_depth(quote.userState()), 1);
    // The weight may be set on the block's own character format or on its first run of text, and
    // either makes the title bold.
    QVERIFY(title.charFormat().fontWeight() >= QFont::Bold || title.begin().fragment().charFormat().fontWeight() >= QFont::Bold);

    // Back in the editor, the text is the note as it was, front matter and all.
    f.area.text_editor->setReadOnly(false);
    QVERIFY(!f.area.showing_rendered());
    QVERIFY(f.area.text_editor->isVisible());
    QVERIFY(view->document()->isEmpty()); // nothing kept to lay out again on a theme change
    QCOMPARE(f.area.text_editor->get_markdown_text(), before);
    // Compared with the bytes on disk as well as with the earlier text, so a change made to both
    // the editor and the file would not go unnoticed.
    QCOMPARE(f.area.text_editor->get_markdown_text().toUtf8(), f.vault.read(QStringLiteral("Lectura.md")));
}

void TestNoteReadView::images_only_from_the_vault()
{
    Fixture f;
    QVERIFY(load(f.area, QStringLiteral("Lectura.md")));
    f.area.text_editor->setReadOnly(true);
    QTextDocument *doc = f.area.read_view->document();
    QStringList images;
    // In a QTextDocument an image is a fragment with an image format, so collecting those formats
    // lists every picture the page would draw. Comparing the whole list, and not just searching
    // it, also proves that the outside path is absent.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                images << it.fragment().charFormat().toImageFormat().name();
    QCOMPARE(images, QStringList{QStringLiteral("Adjuntos/rojo.png")});
    // The document is asked for the picture under the same name the fragment uses. If the resource
    // were missing or not a QImage, value() would give a null image and the size check would fail.
    const QImage image = doc->resource(QTextDocument::ImageResource, QUrl(images.front())).value<QImage>();
    QCOMPARE(image.size(), QSize(40, 20));
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::red));
    // The image outside the vault is its alternative text.
    QVERIFY2(f.area.read_view->toPlainText().contains(QLatin1String("lejos")), qPrintable(f.area.read_view->toPlainText()));
}

void TestNoteReadView::keeps_the_place_both_ways()
{
    Fixture f;
    QVERIFY(load(f.area, QStringLiteral("Largo.md")));
    NoteEditor *editor = f.area.text_editor;
    QTextDocument *doc = editor->document();
    // Line 201 ("Párrafo 101") at the top of the editor.
    const QTextBlock at = doc->findBlockByNumber(200);
    QVERIFY2(at.text().startsWith(QStringLiteral("Párrafo 101 ")), qPrintable(at.text() + QString::number(doc->blockCount())));
    editor->verticalScrollBar()->setValue(int(doc->documentLayout()->blockBoundingRect(at).top()));
    // Read back instead of reusing the value passed in, because a scroll bar clamps to its range.
    // This is the exact position that must return later.
    const int editor_scroll = editor->verticalScrollBar()->value();
    QVERIFY(editor_scroll > 0);

    editor->setReadOnly(true);
    NoteReadView *view = f.area.read_view;
    QCOMPARE(view->top_line(), 201);
    QVERIFY(view->verticalScrollBar()->value() > 0);
    QVERIFY(NoteReadView::first_block_on_screen(view).text().startsWith(QStringLiteral("Párrafo 101 ")));

    // Back without scrolling: the editor exactly as it was.
    editor->setReadOnly(false);
    // Compared by scroll value and not by line: a return that only brought the right line into
    // view could still shift the text by a few pixels.
    QCOMPARE(editor->verticalScrollBar()->value(), editor_scroll);

    // The reader goes on to "Párrafo 251" (line 501): the editor follows.
    editor->setReadOnly(true);
    QVERIFY(view->scroll_to_line(501));
    QCOMPARE(view->top_line(), 501);
    editor->setReadOnly(false);
    QCOMPARE(NoteReadView::first_block_on_screen(editor).blockNumber(), 500);
    // The text cursor moves along with the scroll position, so typing continues where the reader
    // stopped.
    QCOMPARE(editor->textCursor().blockNumber(), 500);
}

void TestNoteReadView::plain_click_follows_links_data()
{
    QTest::addColumn<QString>("written"); // the link as the note has it
    QTest::addColumn<QString>("href");    // the address it has in read mode
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("alert");
    // An empty `opened` means that no note may be opened, and an empty `alert` that no message may
    // appear. The "#final" row has both empty, because a heading in the same note only scrolls the
    // view.
    QTest::newRow("note in a sub-folder") << QStringLiteral("[la otra](sub/otra.md)") << QStringLiteral("sub/otra.md")
                                          << QStringLiteral("sub/otra.md") << QString();
    // The link gives no folder, yet the note is found in "sub", and the heading after '#' is kept
    // in what is opened.
    QTest::newRow("note found by name") << QStringLiteral("[la otra](otra.md#Otra)") << QStringLiteral("otra.md#Otra")
                                        << QStringLiteral("sub/otra.md#Otra") << QString();
    QTest::newRow("wiki link with alias and heading")
        << QStringLiteral("[[otra#Otra|la otra]]") << QStringLiteral("otra#Otra") << QStringLiteral("sub/otra.md#Otra")
        << QString();
    QTest::newRow("outside the vault") << QStringLiteral("[fuera](../{outside})") << QStringLiteral("../{outside}")
                                       << QString()
                                       << QStringLiteral("No se puede abrir «../{outside}»: apunta fuera de la bóveda");
    QTest::newRow("heading here") << QStringLiteral("[arriba](#final)") << QStringLiteral("#final") << QString()
                                  << QString();
}

void TestNoteReadView::plain_click_follows_links()
{
    QFETCH(QString, written);
    QFETCH(QString, href);
    QFETCH(QString, opened);
    QFETCH(QString, alert);
    Fixture f;
    // The name of the outside note differs from run to run, so the table holds the placeholder and
    // the real name is filled in here. `opened` needs no such step, since no row expects the
    // outside note to open.
    for (QString *text : {&written, &href, &alert})
        text->replace(QLatin1String("{outside}"), f.outside);
    QByteArray note = f.vault.read(QStringLiteral("Lectura.md"));
    // The row's link takes the place of the first link in the sample. This has to happen before
    // load(), which reads the note from the vault.
    note.replace("[la otra](sub/otra.md)", written.toUtf8());
    f.vault.write(QStringLiteral("Lectura.md"), note);
    QVERIFY(load(f.area, QStringLiteral("Lectura.md")));
    f.area.text_editor->setReadOnly(true);
    NoteReadView *view = f.area.read_view;
    view->resize(700, 120); // short, so that "#final" has somewhere to scroll to
    DialogRecorder dialogs;
    QStringList links;
    QObject::connect(f.area.text_editor, &NoteEditor::note_link_activated, view,
                     [&links](const QString &id, const QString &heading, bool new_tab) {
                         // Note and heading are joined with '#' so that one string can be compared
                         // with `opened`, as in "sub/otra.md#Otra".
                         links << id + (heading.isEmpty() ? QString() : u'#' + heading);
                         QVERIFY(!new_tab);
                     });
    const QPoint at = link_point(view, href);
    // A missing link is reported by its address here, instead of as a click that silently did
    // nothing.
    QVERIFY2(at.x() >= 0, qPrintable(href));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);

    QCOMPARE(links, opened.isEmpty() ? QStringList() : QStringList{opened});
    if (alert.isEmpty()) {
        QCOMPARE(dialogs.messages(), QStringList());
    } else {
        // Just one message, compared by its beginning so that further text may follow the expected
        // part.
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY2(dialogs.messages().front().startsWith(alert), qPrintable(dialogs.messages().front()));
    }
    // The link says "#final" and the heading "Final", so this also covers finding a heading
    // whatever its case.
    if (href.startsWith(u'#')) {
        QVERIFY(view->verticalScrollBar()->value() > 0);
        QVERIFY(NoteReadView::first_block_on_screen(view).text().startsWith(QLatin1String("Final")));
    }
    QVERIFY(f.area.showing_rendered()); // a click changes nothing else
}

void TestNoteReadView::paints_callout_box_and_quote_bar_data()
{
    QTest::addColumn<QString>("theme");
    for (const char *theme : {"Light", "Dark", "Dracula", "AnuPpuccin", "Midnight Gold"})
        QTest::newRow(theme) << QString::fromLatin1(theme);
}

void TestNoteReadView::paints_callout_box_and_quote_bar()
{
    QFETCH(QString, theme);
    Fixture f;
    // The theme is set before the note is loaded, so the page is rendered in these colours from
    // the start. Switching with a page already open is covered by theme_change_keeps_the_place().
    f.area.switch_theme(theme);
    QVERIFY(load(f.area, QStringLiteral("Lectura.md")));
    f.area.text_editor->setReadOnly(true);
    NoteReadView *view = f.area.read_view;
    const BlockColors &colors = ThemeManager::get_colors(theme).blocks;
    const QImage shot = view->viewport()->grab().toImage();
    const qreal margin = view->document()->documentMargin();
    // The layout gives rectangles in document coordinates while the grabbed image covers the
    // viewport, so the scroll offset is taken off to find the row of pixels to sample.
    auto on_screen = [&](const QString &start) {
        const QTextBlock block = block_starting(view->document(), start);
        return view->document()->documentLayout()->blockBoundingRect(block).translated(0, -view->verticalScrollBar()->value());
    };
    const QRectF title = on_screen(QStringLiteral("Cuidado"));
    const QRectF quote = on_screen(QStringLiteral("Cita simple"));
    const QString warning = QStringLiteral("warning");
    // Both bars begin at the document's left margin, so one pixel further in lands on the bar and
    // not on the page or the text. The vertical centre keeps clear of the block's edges.
    QCOMPARE(shot.pixelColor(int(margin) + 1, int(title.center().y())), colors.callout_accent(warning));
    QCOMPARE(shot.pixelColor(int(margin) + 1, int(quote.center().y())), colors.quote_bar);
    // The title in the kind's accent, "==resaltado==" in the editor's highlight colours.
    const QTextBlock title_block = block_starting(view->document(), QStringLiteral("Cuidado"));
    QCOMPARE(title_block.begin().fragment().charFormat().foreground().color(), colors.callout_accent(QStringLiteral("warning")));
    const QTextBlock marked = block_starting(view->document(), QStringLiteral("Un resaltado"));
    QTextCharFormat mark;
    // The "==" marks are gone from the page, and the marked word is a fragment of its own because
    // its format differs from its neighbours'.
    for (auto it = marked.begin(); !it.atEnd(); ++it)
        if (it.fragment().text() == QLatin1String("resaltado"))
            mark = it.fragment().charFormat();
    QCOMPARE(mark.background().color(), f.area.highlighter->get_color(QStringLiteral("highlight_bg")));
    QCOMPARE(mark.foreground().color(), f.area.highlighter->get_color(QStringLiteral("highlight_text")));
    // The box behind the text: the kind's tint over the page, right of the text.
    const QColor page = shot.pixelColor(shot.width() - 3, int(quote.center().y()));
    const QColor box = shot.pixelColor(shot.width() - int(margin) - 4, int(title.center().y()));
    QVERIFY2(box != page, qPrintable(box.name()));
    const QColor tint = colors.callout_fill(warning);
    // The tint is translucent, so the expected pixel is the usual blend of page and tint by alpha.
    // For a page channel of 255, a tint channel of 55 and an alpha of 0.1, it is 255 * 0.9 + 55 *
    // 0.1 = 235. The checks allow 2 levels either way for rounding.
    const auto mixed = [&](int over, int c) { return qRound(over * (1 - tint.alphaF()) + c * tint.alphaF()); };
    QVERIFY(qAbs(box.red() - mixed(page.red(), tint.red())) <= 2);
    QVERIFY(qAbs(box.green() - mixed(page.green(), tint.green())) <= 2);
    QVERIFY(qAbs(box.blue() - mixed(page.blue(), tint.blue())) <= 2);
}

void TestNoteReadView::code_takes_the_theme_colours_data()
{
    QTest::addColumn<QString>("theme");
    for (const char *theme : {"Light", "Dark", "Dracula", "AnuPpuccin", "Midnight Gold"})
        QTest::newRow(theme) << QString::fromLatin1(theme);
}

// Highlighted code in read mode is drawn in the colours the editor uses for it in the theme, not in
// the exports' colours for paper.
void TestNoteReadView::code_takes_the_theme_colours()
{
    QFETCH(QString, theme);
    Fixture f;
    f.area.switch_theme(theme);
    QVERIFY(load(f.area, QStringLiteral("Codigo.md")));
    f.area.text_editor->setReadOnly(true);
    const QTextBlock code = block_starting(f.area.read_view->document(), QStringLiteral("def hola"));
    QVERIFY(code.isValid());
    // Highlighting splits the line into fragments by colour, so each token can be looked up by its
    // text. Trimming removes spaces that may share a fragment with the token. If a text occurs
    // twice, the later colour stays.
    QHash<QString, QColor> colours;
    for (auto it = code.begin(); !it.atEnd(); ++it)
        colours.insert(it.fragment().text().trimmed(), it.fragment().charFormat().foreground().color());
    const SyntaxColors syntax = ThemeManager::get_syntax_colors(theme);
    QCOMPARE(colours.value(QStringLiteral("def")), QColor(syntax.color(QStringLiteral("keyword"))));
    QCOMPARE(colours.value(QStringLiteral("hola")), QColor(syntax.color(QStringLiteral("function"))));
}

void TestNoteReadView::theme_change_keeps_the_place()
{
    Fixture f;
    f.area.switch_theme(QStringLiteral("Light"));
    QVERIFY(load(f.area, QStringLiteral("Largo.md")));
    f.area.text_editor->setReadOnly(true);
    NoteReadView *view = f.area.read_view;
    QVERIFY(view->scroll_to_line(301));
    // A pixel near the top right corner, clear of the left-aligned text, stands for the page
    // background.
    const QColor light = view->viewport()->grab().toImage().pixelColor(view->viewport()->width() - 3, 3);
    f.area.switch_theme(QStringLiteral("Dark"));
    QVERIFY(f.area.showing_rendered());
    QCOMPARE(view->top_line(), 301);
    QVERIFY(NoteReadView::first_block_on_screen(view).text().startsWith(QStringLiteral("Párrafo 151 ")));
    const QColor dark = view->viewport()->grab().toImage().pixelColor(view->viewport()->width() - 3, 3);
    // Only the order of lightness is checked, so the exact background colours of either theme may
    // change without breaking this.
    QVERIFY2(dark.lightness() < light.lightness(), qPrintable(light.name() + u' ' + dark.name()));
}

void TestNoteReadView::folder_page_and_unreadable_note_stay_in_the_editor()
{
    Fixture f;
    QVERIFY(load(f.area, QStringLiteral("Lectura.md")));
    f.area.text_editor->setReadOnly(true);
    QVERIFY(f.area.showing_rendered());
    // A folder chosen while reading: its page, not the last note's rendering.
    QVERIFY(f.area.load_note(QStringLiteral("sub"), true, QStringLiteral("sub")));
    QVERIFY(!f.area.showing_rendered());
    QVERIFY(f.area.text_editor->toPlainText().contains(QLatin1String("Carpeta: sub")));
    // Read mode on an image chosen in the tree (no text): the locked editor stays.
    f.vault.write(QStringLiteral("roto.md"), QByteArray("\xff\xfe\x00 no es texto", 15));
    // The 15 bytes written are three that do not form text, the last of them zero, and 12 of plain
    // text. The length is given because a QByteArray built from the literal alone would end at the
    // zero byte.
    QVERIFY(load(f.area, QStringLiteral("roto.md")));
    f.area.text_editor->setReadOnly(true);
    QVERIFY(!f.area.showing_rendered());
}

void TestNoteReadView::long_note_comes_in_as_the_whole_page_data()
{
    QTest::addColumn<int>("section"); // where the reader is
    // The three rows put the reader at the start, well inside and late in the note, so that pieces
    // have to arrive below, around and above the place being read.
    QTest::newRow("top") << 1;
    QTest::newRow("middle") << 60;
    QTest::newRow("near the end") << 150;
}

// A long note is put together from pieces parsed elsewhere: once in, the page is block for block
// the one parsed whole (text, formats, the states that carry lines and callouts) and as tall.
void TestNoteReadView::long_note_comes_in_as_the_whole_page()
{
    QFETCH(int, section);
    Fixture f;
    f.area.switch_theme(QStringLiteral("Dark"));
    const QString note = long_mixed_note();
    const int line = section_line(note, section);
    // Fails early if the generated note is too short to hold the section asked for, where
    // section_line() gives 0.
    QVERIFY(line > 0);
    f.vault.write(QStringLiteral("Larga.md"), note.toUtf8());
    QVERIFY(load(f.area, QStringLiteral("Larga.md")));
    f.area.text_editor->setReadOnly(true);
    NoteReadView *view = f.area.read_view;
    QVERIFY(view->scroll_to_line(line)); // before the page is in, maybe past the part shown
    // Checked before the event loop gets to run again. If the whole page were already in, the rest
    // of the test would pass without covering the piecewise path at all.
    QVERIFY(!view->is_complete());
    QVERIFY(view->showing_part());
    // The spy is connected while the page is still incomplete, so it sees the signal when it
    // comes. It must be emitted once for the page and not once per piece.
    QSignalSpy complete(view, &NoteReadView::page_complete);
    QVERIFY(wait_complete(view));
    QCOMPARE(complete.count(), 1);
    QVERIFY(!view->showing_part());

    QTextDocument whole;
    // Font and style sheet are copied before setHtml(), because a default style sheet only affects
    // HTML parsed after it is set. The look below must likewise match the theme chosen above, or
    // the formats would differ for reasons unrelated to the pieces.
    whole.setDefaultFont(view->document()->defaultFont());
    whole.setDefaultStyleSheet(view->document()->defaultStyleSheet());
    const read_view_html::Look look{ThemeManager::get_colors(QStringLiteral("Dark")).blocks,
                                    f.area.highlighter->get_color(QStringLiteral("highlight_bg")),
                                    f.area.highlighter->get_color(QStringLiteral("highlight_text")),
                                    ThemeManager::get_syntax_colors(QStringLiteral("Dark"))};
    whole.setHtml(read_view_html::page(note, [](const QString &) { return true; }, look).html);
    QTextDocument *doc = view->document();
    // Equal counts are required first: the loop below walks both documents side by side but tests
    // only `a` for the end.
    QCOMPARE(doc->blockCount(), whole.blockCount());
    const auto plain = [](QTextFormat format) {
        format.clearProperty(QTextFormat::ObjectIndex); // its list or table, numbered per document
        return format;
    };
    for (QTextBlock a = doc->begin(), b = whole.begin(); a.isValid(); a = a.next(), b = b.next()) {
        const QByteArray where = QByteArray::number(a.blockNumber()) + ": " + a.text().left(30).toUtf8();
        QVERIFY2(a.text() == b.text(), where.constData());
        QVERIFY2(a.userState() == b.userState(), where.constData());
        QVERIFY2(plain(a.blockFormat()) == plain(b.blockFormat()), where.constData());
        // Only whether both blocks belong to a list is compared, since the list objects themselves
        // belong to different documents.
        QVERIFY2(bool(a.textList()) == bool(b.textList()), where.constData());
        auto fa = a.begin(), fb = b.begin();
        for (; !fa.atEnd() && !fb.atEnd(); ++fa, ++fb)
            QVERIFY2(fa.fragment().text() == fb.fragment().text() &&
                         plain(fa.fragment().charFormat()) == plain(fb.fragment().charFormat()),
                     where.constData());
        // Both blocks must run out of fragments together. The loop stops at the shorter one, so
        // extra fragments in the other would otherwise go unseen.
        QVERIFY2(fa.atEnd() && fb.atEnd(), where.constData());
    }
    whole.setDocumentMargin(doc->documentMargin());
    // Height depends on where lines wrap, so the reference takes the view's margin and text width
    // before the two are compared.
    whole.setTextWidth(doc->textWidth());
    QCOMPARE(doc->documentLayout()->documentSize().height(), whole.documentLayout()->documentSize().height());
    // The line asked for before the page was in is still at the top, though pieces may have been
    // added above it since.
    QCOMPARE(view->top_line(), line);
}

// Read mode on a long note opens at the editor's line at once, stays there while the rest comes
// in, and takes the editor to where the reader went in the meantime.
void TestNoteReadView::long_note_keeps_the_place_while_it_comes_in()
{
    Fixture f;
    // No tables, so that line N of the note is block N - 1 of the editor and the two can be
    // converted directly.
    const QString note = long_mixed_note(false);
    f.vault.write(QStringLiteral("Larga.md"), note.toUtf8());
    QVERIFY(load(f.area, QStringLiteral("Larga.md")));
    NoteEditor *editor = f.area.text_editor;
    const int line = section_line(note, 80);
    QTextBlock at = editor->document()->findBlockByNumber(line - 1);
    QVERIFY2(at.text().startsWith(QStringLiteral("## Sección 80")), qPrintable(at.text()));
    editor->document()->documentLayout()->documentSize(); // all laid out, the scroll bar's range known
    QCoreApplication::processEvents();
    editor->verticalScrollBar()->setValue(int(editor->document()->documentLayout()->blockBoundingRect(at).top()));
    QCOMPARE(NoteReadView::first_block_on_screen(editor).blockNumber(), line - 1);

    NoteReadView *view = f.area.read_view;
    // In and out without scrolling, from a line inside a code block (the page has a block for the
    // fence only): the editor is exactly where it was.
    {
        // With section 80 at `line`, the heading of 81 is at line + 10. Its ten ordinary lines put
        // the opening fence at line + 20 and the code at line + 21.
        const int code_line = line + 21; // "int f() { return 81; }": section 80 takes 10 lines, 81 has code
        const QTextBlock code = editor->document()->findBlockByNumber(code_line - 1);
        QVERIFY2(code.text().startsWith(QStringLiteral("int f() { return 81;")), qPrintable(code.text()));
        editor->verticalScrollBar()->setValue(int(editor->document()->documentLayout()->blockBoundingRect(code).top()));
        const int scroll = editor->verticalScrollBar()->value();
        editor->setReadOnly(true);
        QVERIFY(view->showing_part());
        QVERIFY(wait_complete(view));
        editor->setReadOnly(false);
        // A position worked out from the page's blocks could only name the fence, a line above.
        // The exact scroll value therefore has to survive the round trip.
        QCOMPARE(editor->verticalScrollBar()->value(), scroll);
        // Back to section 80, the starting point for the second half of the test.
        editor->verticalScrollBar()->setValue(int(editor->document()->documentLayout()->blockBoundingRect(at).top()));
    }

    editor->setReadOnly(true);
    QVERIFY(view->showing_part());
    QCOMPARE(view->top_line(), line);
    // The reader goes on to section 82 before the page is in; the page opens there.
    const int later = section_line(note, 82);
    QVERIFY(view->scroll_to_line(later));
    QVERIFY(wait_complete(view));
    QCOMPARE(view->top_line(), later);
    // The rendered heading has no "##", unlike the editor's block for the same line.
    QVERIFY(NoteReadView::first_block_on_screen(view).text().startsWith(QStringLiteral("Sección 82")));

    editor->setReadOnly(false);
    QCOMPARE(NoteReadView::first_block_on_screen(editor).blockNumber(), later - 1);
    // Reading, scrolling and returning must leave the text of the note untouched.
    QCOMPARE(editor->get_markdown_text(), note);
}

void TestNoteReadView::long_note_left_or_recoloured_while_coming_in()
{
    Fixture f;
    f.area.switch_theme(QStringLiteral("Light"));
    const QString note = long_mixed_note();
    f.vault.write(QStringLiteral("Larga.md"), note.toUtf8());
    QVERIFY(load(f.area, QStringLiteral("Larga.md")));
    NoteEditor *editor = f.area.text_editor;
    NoteReadView *view = f.area.read_view;

    // Left at once: nothing more comes in.
    editor->setReadOnly(true);
    QVERIFY(!view->is_complete());
    editor->setReadOnly(false);
    // Leaving read mode ends the loading, and the emptied view counts as complete, so anything
    // waiting on is_complete() is not left hanging.
    QVERIFY(view->is_complete());
    // Gives the event loop time to deliver a piece that was already under way. One that was still
    // accepted would leave text in the view and fail the next check.
    QTest::qWait(200);
    QVERIFY(view->document()->isEmpty());

    // A theme chosen while it comes in: the page that arrives is in the new colours, at the place.
    editor->setReadOnly(true);
    const int line = section_line(note, 40);
    // The place is set first and the theme changed while pieces are still due, so the line has to
    // outlive the change of colours.
    QVERIFY(view->scroll_to_line(line));
    f.area.switch_theme(QStringLiteral("Dark"));
    QVERIFY(wait_complete(view));
    QCOMPARE(view->top_line(), line);
    const QColor accent = ThemeManager::get_colors(QStringLiteral("Dark")).blocks.callout_accent(QStringLiteral("tip"));
    const QTextBlock title = block_starting(view->document(), QStringLiteral("Consejo 40"));
    QVERIFY(title.isValid());
    // The callout title is coloured when the page is built, so a page left over from the Light
    // theme would show that theme's accent here.
    QCOMPARE(title.begin().fragment().charFormat().foreground().color(), accent);
}

TANDU_TEST_MAIN(TestNoteReadView)
#include "test_note_read_view.moc"
