// Images drawn in the note editor: where they are drawn, what the document shows while they load,
// that their arrival and the zoom are no edits, which files the keyboard may delete, and preloading.
#include "app/storage/app_settings.h"
#include "app/storage/config_manager.h"
#include "app/storage/vault_file_index.h"
#include "app/themes/theme_manager.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/embed_box.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/features/image_handler.h"
#include "image_files.h"
#include "test_support.h"
#include "vault_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextImageFormat>
#include <QTextLayout>
#include <memory>
#include <sys/stat.h>

namespace {

// The names of the drawn images in document order, each with the text right before it.
QStringList drawn(NoteEditor &editor)
{
    // Qt hands out a block's text as fragments of one character format, and a drawn image is one
    // object character with an image format. The six characters before it are joined to its name:
    // "a ![alt](uno.png)" with uno.png drawn behind gives "o.png)@uno.png". A wrong position and a
    // wrong name therefore fail the same comparison.
    QStringList result;
    for (QTextBlock b = editor.document()->begin(); b.isValid(); b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isImageFormat())
                result << b.text().left(f.position() - b.position()).right(6) + "@" + f.charFormat().toImageFormat().name();
        }
    }
    return result;
}

// Asking the document for the resource is what makes the editor look for the file and start a
// load, so the first call has an effect and tests depend on when it happens. A resource that is no
// QImage comes back as a null image.
QImage shown(NoteEditor &editor, const QString &name)
{
    return editor.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
}

// Recognised by size alone, so a test picture must never be shown at 600 x 100 or it would count
// as still loading.
bool is_placeholder(const QImage &image)
{
    return image.size() == QSize(600, 100);
}

// The label of a box drawn in place of an embed ("No encontrado: x.png"); empty for a picture.
QString box_label(const QImage &image)
{
    // The label travels inside the image as a text entry. QImage::text returns an empty string for
    // a missing key, which is how an ordinary picture is told from a box.
    return image.text("label");
}

// The vault is declared before the editor so that it is destroyed after it: the editor is built on
// the vault's file manager.
struct Fixture {
    vault_fixture::Vault vault;
    std::unique_ptr<NoteEditor> editor;

    // The folder is relative to the vault, and empty means its root. The closing slash matters:
    // URL resolution drops whatever follows the last slash, so without it "Notas" itself would be
    // cut off and references would resolve against its parent.
    explicit Fixture(const QString &note_folder = QString())
    {
        editor = std::make_unique<NoteEditor>(vault.fm());
        editor->document()->setBaseUrl(QUrl::fromLocalFile(QDir(vault.dir.path()).filePath(note_folder) + "/"));
    }
    // Draws the images before it returns, so drawn() can be checked straight away. The pixels are
    // another matter: they are requested through shown() and may arrive later through the event
    // loop.
    void show(const QString &text)
    {
        editor->setPlainText(text);
        editor->reset_document_state();
        editor->render_images();
        editor->render_tables();
    }
};

} // namespace

class TestNoteImages : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test and each data row. The cache, the responder and the
    // setting are shared by the whole process, and some responders hold references to a test's
    // local variables, which are gone once that test returns.
    void cleanup()
    {
        ImageHandler::clear_cache();
        ModernDialog::set_test_responder({});
        app_settings::attachment_folder.write("/");
    }

    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row, so both names must change together.
    void images_are_drawn_after_their_references_data();
    void images_are_drawn_after_their_references();
    void a_placeholder_shows_until_the_image_arrives();
    void placeholder_follows_the_theme();
    void arrival_and_zoom_are_no_edits();
    void zoom_scales_the_shown_width_data();
    void zoom_scales_the_shown_width();
    void images_fit_the_text_column();
    void embeds_are_found_anywhere_in_the_vault_data();
    void embeds_are_found_anywhere_in_the_vault();
    void other_embeds_draw_labelled_boxes_data();
    void other_embeds_draw_labelled_boxes();
    void box_titles_stand_out_in_every_theme_data();
    void box_titles_stand_out_in_every_theme();
    void a_file_that_appears_later_is_drawn();
    void first_lines_of_an_embedded_note_data();
    void first_lines_of_an_embedded_note();
    void first_lines_never_open_a_fifo();
    void missing_and_titled_references_draw_a_box();
    void web_address_draws_a_box_and_names_no_local_file();
    void preloaded_images_are_found_under_the_drawn_key();
    void an_editor_waiting_on_another_editors_load_gets_the_image();
    void cache_cleared_during_a_load_stores_the_result_again();
    void selected_images_are_the_files_drawn();
    void selection_with_an_image_holds_its_whole_reference();
    void backspace_asks_before_deleting_the_image_file_data();
    void backspace_asks_before_deleting_the_image_file();
    void only_image_files_of_the_vault_are_offered_for_deletion_data();
    void only_image_files_of_the_vault_are_offered_for_deletion();
    void read_only_editor_never_asks();
    void a_reference_split_across_chunks_is_drawn_once();
    void preloading_holds_the_first_display_until_every_image_arrived();
};

void TestNoteImages::images_are_drawn_after_their_references_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("images");
    QTest::newRow("both forms on one line") << "a ![alt](uno.png) b ![[dos.png|300]] c"
                                            << QStringList{"o.png)@uno.png", "|300]]@dos.png|300"};
    // The size is part of the name (one file at two sizes is two images); an alias is not.
    QTest::newRow("wiki name trimmed, size kept") << "![[ tres.png | 50 ]]" << QStringList{" 50 ]]@tres.png|50"};
    // Text after the bar that is no size leaves the name, so this image is called just "tres.png",
    // while "50" in the row above stays part of it.
    QTest::newRow("wiki alias dropped") << "![[tres.png|mi foto]]" << QStringList{"foto]]@tres.png"};
    QTest::newRow("fragment and size") << "![[rojo.png#icon|160x90]]" << QStringList{"0x90]]@rojo.png#icon|160x90"};
    // The text before an image is taken from its own block, so the second entry starts afresh at
    // "![[b.png]]".
    QTest::newRow("several lines") << "![](a.png)\n\n![[b.png]]" << QStringList{"a.png)@a.png", ".png]]@b.png"};
    QTest::newRow("a reference must be on one line") << "![a\nb](c.png)" << QStringList{};
}

void TestNoteImages::images_are_drawn_after_their_references()
{
    QFETCH(QString, text);
    QFETCH(QStringList, images);
    Fixture f;
    f.show(text);
    // None of these files is written to the vault: a reference gets its image object whether or
    // not the file can be found.
    QCOMPARE(drawn(*f.editor), images);
    // The file gets the references only.
    QCOMPARE(f.editor->get_markdown_text(), text);
}

void TestNoteImages::a_placeholder_shows_until_the_image_arrives()
{
    Fixture f;
    image_files::write(f.vault.dir.path(), "foto.png", 320, 200);
    f.show("![](foto.png)");
    const QString key = f.vault.file("foto.png");
    // This call starts the load, so it has to come before the is_loading check. The event loop
    // first runs in the QTRY below, which is where the finished picture is taken in.
    QVERIFY(is_placeholder(shown(*f.editor, "foto.png")));
    QVERIFY(ImageHandler::is_loading(key));
    QTRY_COMPARE(shown(*f.editor, "foto.png").size(), QSize(320, 200));
    QVERIFY(!ImageHandler::is_loading(key));
    // The cache is keyed by the full path of the file, while the document uses the name as written
    // in the note.
    QCOMPARE(ImageHandler::get_cached_image(key)->size(), QSize(320, 200));
}

void TestNoteImages::placeholder_follows_the_theme()
{
    // The placeholder needs no vault, so a null file manager is enough here.
    NoteEditor editor(nullptr);
    editor.apply_theme("Dark");
    // A pixel near the corner shows the fill colour. Both themes are applied to the same editor,
    // so a placeholder kept from the earlier theme would fail the second comparison.
    QCOMPARE(editor._get_placeholder_image().pixelColor(2, 2), QColor("#27272a"));
    editor.apply_theme("Dracula");
    QCOMPARE(editor._get_placeholder_image().pixelColor(2, 2), QColor("#f4f4f5"));
    QCOMPARE(editor._get_placeholder_image().format(), QImage::Format_ARGB32);
}

void TestNoteImages::arrival_and_zoom_are_no_edits()
{
    Fixture f;
    image_files::write(f.vault.dir.path(), "foto.png", 1000, 100);
    f.show("texto ![](foto.png)");
    // Showing the text is itself a change, so the undo history and the modified flag are cleared
    // and the spy is created only afterwards. What is counted from here on comes from the image's
    // arrival and the zoom.
    f.editor->document()->clearUndoRedoStacks();
    f.editor->document()->setModified(false);
    QSignalSpy changed(f.editor.get(), &QTextEdit::textChanged);
    QVERIFY(is_placeholder(shown(*f.editor, "foto.png")));
    // 1000 pixels are limited to 800 before the zoom applies, so one step in gives 800 x 1.1 = 880
    // and not 1000 x 1.1 = 1100.
    QTRY_COMPARE(shown(*f.editor, "foto.png").width(), 800);
    f.editor->imageZoomIn();
    QCOMPARE(shown(*f.editor, "foto.png").width(), 880);
    // Swapping the placeholder for the picture and changing the scale must leave no trace as an
    // edit: no textChanged, no modified flag and no undo step.
    QCOMPARE(changed.size(), 0);
    QVERIFY(!f.editor->document()->isModified());
    QVERIFY(!f.editor->document()->isUndoAvailable());
}

void TestNoteImages::zoom_scales_the_shown_width_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("zooms"); // positive: in, negative: out
    QTest::addColumn<int>("expected");
    QTest::newRow("wide image, no zoom") << 1000 << 0 << 800;
    // The limit comes first and the scale second: 800 x 1.1 x 1.1 = 968, so a zoomed image may be
    // wider than 800.
    QTest::newRow("wide image, zoomed in twice") << 1000 << 2 << 968;
    QTest::newRow("narrow image, zoomed in twice") << 500 << 2 << 605;
    // Zooming out divides by 1.1 and drops the fraction: 500 / 1.1 = 454.5, shown as 454.
    // Multiplying by 0.9 would give 450.
    QTest::newRow("narrow image, zoomed out") << 500 << -1 << 454;
}

void TestNoteImages::zoom_scales_the_shown_width()
{
    QFETCH(int, width);
    QFETCH(int, zooms);
    QFETCH(int, expected);
    Fixture f;
    image_files::write(f.vault.dir.path(), "z.png", width, 50);
    f.show("![[z.png]]");
    (void)shown(*f.editor, "z.png");
    // The zoom steps wait for the real picture, so the expected width is measured on it and not on
    // a scaled placeholder.
    QTRY_VERIFY(!is_placeholder(shown(*f.editor, "z.png")));
    for (int i = 0; i < std::abs(zooms); ++i)
        zooms > 0 ? f.editor->imageZoomIn() : f.editor->imageZoomOut();
    // The scale is a product of floating-point steps, so it is compared with a small tolerance.
    if (zooms == 2)
        QVERIFY(qAbs(f.editor->image_scale - 1.21) < 1e-9);
    QCOMPARE(shown(*f.editor, "z.png").width(), expected);
}

void TestNoteImages::images_fit_the_text_column()
{
    Fixture f;
    // The highlighter hides the reference off the line being edited.
    f.editor->highlighter = new MarkdownHighlighter(f.editor->document(), f.editor.get());
    image_files::write(f.vault.dir.path(), "ancha.png", 1000, 500);
    // The window is made narrow and really shown because the limit under test comes from the
    // laid-out text column, which needs a real viewport width.
    f.editor->resize(700, 500);
    f.editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.editor.get()));
    f.show("![](ancha.png)");
    (void)shown(*f.editor, "ancha.png");
    const int column = int(f.editor->document()->textWidth());
    // The column has to be narrower than 800, or the fixed limit would decide the width and the
    // test would prove nothing about the column.
    QVERIFY(column > 0 && column < 800);
    // The picture stays four pixels narrower than the column, as in the wide window below, where a
    // column of 800 gives 796.
    QTRY_COMPARE(shown(*f.editor, "ancha.png").width(), column - 4);
    // On a line of its own: the reference (hidden) and the image share one line.
    f.editor->moveCursor(QTextCursor::End);
    // The new line moves the cursor off the first one, which lets the highlighter hide the
    // reference there. If the reference still took up width, the image would wrap and the block
    // would have two lines.
    f.editor->textCursor().insertText("\nfin");
    QTRY_COMPARE(f.editor->document()->begin().layout()->lineCount(), 1);
    // A wider window gives it more room (the column is at most 800 pixels), once the resize settles.
    f.editor->resize(1200, 500);
    // The column is awaited before the picture, since the picture's new width is derived from it.
    QTRY_COMPARE(int(f.editor->document()->textWidth()), 800);
    QTRY_COMPARE(shown(*f.editor, "ancha.png").width(), 796);
    QCOMPARE(f.editor->document()->begin().layout()->lineCount(), 1);
}

void TestNoteImages::embeds_are_found_anywhere_in_the_vault_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("name"); // the drawn image's name
    QTest::addColumn<QSize>("size");
    // rojo.png is 40 x 20, azul.png 30 x 30.
    QTest::newRow("bare name with fragment and width") << "![[rojo.png#icon|160]]" << "rojo.png#icon|160"
                                                        << QSize(160, 80);
    // With both sizes given the proportions are not kept: 40 x 20 becomes 50 x 60. With only a
    // width they are, so 160 in the row above gives a height of 80.
    QTest::newRow("width and height") << "![[rojo.png|50x60]]" << "rojo.png|50x60" << QSize(50, 60);
    // Relative paths start at the note's folder, so "../" leads from Notas/ to the vault root. The
    // fragment stays in the name but plays no part in finding the file.
    QTest::newRow("relative path with fragment") << "![azul](../Adjuntos/Sub/azul.png#frag)"
                                                 << "../Adjuntos/Sub/azul.png#frag" << QSize(30, 30);
    QTest::newRow("path from the vault root") << "![[Adjuntos/Sub/azul.png]]" << "Adjuntos/Sub/azul.png"
                                              << QSize(30, 30);
    // The percent code is decoded to find "con blanco.png", yet the drawn name keeps the spelling
    // of the note.
    QTest::newRow("percent-encoded name") << "![x](../Adjuntos/Sub/con%20blanco.png)"
                                          << "../Adjuntos/Sub/con%20blanco.png" << QSize(12, 12);
}

// The note lives in Notas/, its attachments in Adjuntos/Sub/: the fallback folders know neither.
void TestNoteImages::embeds_are_found_anywhere_in_the_vault()
{
    QFETCH(QString, reference);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    Fixture f("Notas");
    image_files::write(f.vault.dir.path(), "Adjuntos/Sub/rojo.png", 40, 20);
    image_files::write(f.vault.dir.path(), "Adjuntos/Sub/azul.png", 30, 30);
    image_files::write(f.vault.dir.path(), "Adjuntos/Sub/con blanco.png", 12, 12);
    // The files were written after the vault was set up, so the index is told to read their
    // folder. The wait on the next line is needed because the result is not there at once, and a
    // lookup before it would draw a "No encontrado" box.
    f.vault.fm()->file_index->refresh_folder(f.vault.file("Adjuntos/Sub"));
    QTRY_COMPARE(f.vault.fm()->file_index->ids_named("rojo.png").size(), 1);
    f.editor->current_note_path = "Notas/n.md";
    f.show("texto " + reference + " fin");
    QCOMPARE(drawn(*f.editor).size(), 1);
    QVERIFY(drawn(*f.editor).first().endsWith("@" + name));
    (void)shown(*f.editor, name); // starts the load
    QTRY_COMPARE(shown(*f.editor, name).size(), size);
    // Matching the size is not quite enough, as a box is an image too: the empty label shows that
    // the picture itself was drawn.
    QVERIFY(box_label(shown(*f.editor, name)).isEmpty());
    // The drawn image names its file for the keyboard's deletion and the reveal.
    f.editor->selectAll();
    // The name carries fragments, sizes or percent codes, and still has to lead back to exactly
    // one file.
    QCOMPARE(f.editor->get_selected_images(f.editor->textCursor()).size(), 1);
}

void TestNoteImages::other_embeds_draw_labelled_boxes_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::newRow("note") << "![[Plan]]" << "Plan" << "Nota: Plan";
    // Heading and extension stay in the drawn name but are left out of the label, so both
    // spellings of the note read "Nota: Plan".
    QTest::newRow("note with extension and heading") << "![[Plan.md#Meta]]" << "Plan.md#Meta" << "Nota: Plan";
    QTest::newRow("audio") << "![[voz.m4a]]" << "voz.m4a" << "Audio: voz.m4a";
    QTest::newRow("video") << "![[clip.mp4]]" << "clip.mp4" << "Vídeo: clip.mp4";
    QTest::newRow("pdf") << "![[Manual.pdf]]" << "Manual.pdf" << "PDF: Manual.pdf";
    // The open note is Notas/n.md, so this embed points at itself. It gets the same box as a note
    // that is missing.
    QTest::newRow("a note embedding itself") << "![[n]]" << "n" << "No encontrado: n";
    QTest::newRow("a missing note") << "![[Otra]]" << "Otra" << "No encontrado: Otra";
    // The label gives only the last part of the path, not the folders leading out of the vault.
    QTest::newRow("outside the vault") << "![](../../../etc/hostname.png)" << "../../../etc/hostname.png"
                                       << "No encontrado: hostname.png";
    QTest::newRow("absolute path") << "![](/etc/hostname.png)" << "/etc/hostname.png" << "No encontrado: hostname.png";
    QTest::newRow("a folder") << "![[Adjuntos]]" << "Adjuntos" << "No encontrado: Adjuntos";
}

void TestNoteImages::other_embeds_draw_labelled_boxes()
{
    QFETCH(QString, reference);
    QFETCH(QString, name);
    QFETCH(QString, label);
    // Fixture is not used because its editor takes the vault's own file manager, set up before any
    // of these files exist.
    vault_fixture::Vault v;
    v.write("Otros/Plan.md", "---\ntitle: Plan\n---\n\n# Plan de la semana\nLunes: revisar.\n");
    v.write("Adjuntos/voz.m4a", "ID3");
    v.write("Adjuntos/clip.mp4", "....");
    v.write("Manual.pdf", "%PDF-1.4");
    v.write("Notas/n.md", "");
    auto fm = std::make_unique<FileManager>(v.dir.path()); // indexes what was just written
    // The file manager is declared before the editor, so it outlives it.
    NoteEditor editor(fm.get());
    editor.document()->setBaseUrl(QUrl::fromLocalFile(v.file("Notas") + "/"));
    editor.current_note_path = "Notas/n.md";
    editor.setPlainText(reference);
    editor.reset_document_state();
    editor.render_images();
    // No waiting here: a box has to be there on the first request, as nothing is loaded for it.
    const QImage box = shown(editor, name);
    QCOMPARE(box_label(box), label);
    QVERIFY(!box.isNull());
    // An embedded note must not be handed to the image loader.
    QVERIFY(!ImageHandler::is_loading(v.file("Otros/Plan.md")));
    // Only an embedded note that exists shows lines below its label: its first ones.
    QCOMPARE(box.height() > 50, label == "Nota: Plan");
}

void TestNoteImages::box_titles_stand_out_in_every_theme_data()
{
    QTest::addColumn<QString>("theme");
    // The rows come from the theme list itself, so a theme added there is tested without a change
    // here.
    for (const QString &theme : ThemeManager::get_available_themes())
        QTest::newRow(qPrintable(theme)) << theme;
}

// The title's strokes differ clearly from the box behind them, whatever the theme.
void TestNoteImages::box_titles_stand_out_in_every_theme()
{
    QFETCH(QString, theme);
    const QImage box = EmbedBox::draw("No encontrado: WWWWWWWW.png", {}, theme).convertToFormat(QImage::Format_RGB32);
    // The background is sampled near the right edge at half height, four pixels in.
    const QColor background = box.pixelColor(box.width() - 4, box.height() / 2);
    // Holds the largest lightness difference found, on a scale of 0 to 255. Looking for the
    // strongest pixel rather than an average keeps the thin, smoothed strokes from being lost in
    // the background.
    int most = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 10; x < box.width() - 10; ++x)
            most = std::max(most, std::abs(box.pixelColor(x, y).lightness() - background.lightness()));
    // For example, a title of lightness 255 on a background of 40 differs by 215 and passes, while
    // 128 on 40 differs by only 88 and fails.
    QVERIFY2(most > 120, qPrintable(QString::number(most)));
}

void TestNoteImages::a_file_that_appears_later_is_drawn()
{
    Fixture f("Notas");
    f.editor->current_note_path = "Notas/n.md";
    f.show("![[tarde.png|20]] y ![[tarde.png]]");
    // The picture is asked for before its file exists, so the document already has the box for
    // this name. That box must be replaced later, not kept as the final answer.
    QCOMPARE(box_label(shown(*f.editor, "tarde.png|20")), QString("No encontrado: tarde.png"));
    // Saved into the vault by another program: the watcher reports it, the index takes it in.
    image_files::write(f.vault.dir.path(), "Adjuntos/Sub/tarde.png", 10, 5);
    QTRY_COMPARE(shown(*f.editor, "tarde.png|20").size(), QSize(20, 10));
    // One file is drawn under two names, and each has its own size: 10 x 5 as it is, and 20 x 10
    // where a width of 20 was asked for.
    QTRY_COMPARE(shown(*f.editor, "tarde.png").size(), QSize(10, 5));
}

void TestNoteImages::first_lines_of_an_embedded_note_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");
    // At most three lines are taken, trimmed and without blank ones, so "otra" is left out.
    // Headings keep their "#".
    QTest::newRow("front matter and blanks left out")
        << QByteArray("---\ntitle: X\ntags: [a]\n---\n\n# Título\n\n  texto  \nmás\notra\n")
        << QStringList{"# Título", "texto", "más"};
    QTest::newRow("short note") << QByteArray("solo esto") << QStringList{"solo esto"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
    // A line is cut after 120 characters and the ellipsis is added to them, giving 121 in all.
    QTest::newRow("long line cut") << QByteArray(200, 'a') << QStringList{QString(120, 'a') + "…"};
    // Only the first kilobytes are read: the line they cut is not shown half.
    QTest::newRow("huge note") << (QByteArray("primera\n") + QByteArray(10000, 'b')) << QStringList{"primera"};
}

void TestNoteImages::first_lines_of_an_embedded_note()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    test_support::write_file(dir.path(), "n.md", text);
    QCOMPARE(EmbedBox::first_lines(dir.filePath("n.md")), lines);
}

// A note that became a FIFO after it was found is not opened: that would block the window.
void TestNoteImages::first_lines_never_open_a_fifo()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("n.md");
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Opening a FIFO for reading waits until somebody opens it for writing, which nobody does
    // here. A regression would therefore hang the test instead of failing this comparison.
    QCOMPARE(EmbedBox::first_lines(fifo), QStringList());
}

void TestNoteImages::missing_and_titled_references_draw_a_box()
{
    Fixture f;
    image_files::write(f.vault.dir.path(), "x.png", 10, 10);
    f.show("![](falta.png) ![](x.png \"Título\")");
    // A title after the path is taken as part of the name. That is why x.png exists and the box
    // below still reports the whole text as not found.
    QCOMPARE(drawn(*f.editor).last(), QString("tulo\")@x.png \"Título\""));
    // Known at once: a small box names what is missing, never a placeholder that stays.
    QCOMPARE(box_label(shown(*f.editor, "falta.png")), QString("No encontrado: falta.png"));
    QCOMPARE(box_label(shown(*f.editor, "x.png \"Título\"")), QString("No encontrado: x.png \"Título\""));
    // A placeholder is 100 pixels high, so a lower image cannot be one.
    QVERIFY(shown(*f.editor, "falta.png").height() < 100);
    QVERIFY(!ImageHandler::is_loading(f.vault.file("falta.png")));
}

void TestNoteImages::web_address_draws_a_box_and_names_no_local_file()
{
    Fixture f;
    // This local file ends in the same path as the web address. Matching by path or file name
    // would draw it, and would later offer it for deletion.
    image_files::write(f.vault.dir.path(), "images/logo.png", 10, 10);
    const QString address = "https://example.com/images/logo.png";
    f.show("![](" + address + ")");
    QCOMPARE(box_label(shown(*f.editor, address)), "Imagen web: " + address);
    QVERIFY(!ImageHandler::is_loading(address));
    // The events are run so that a load started by mistake could deliver its picture; the label
    // has to be the same afterwards.
    QCoreApplication::processEvents();
    QCOMPARE(box_label(shown(*f.editor, address)), "Imagen web: " + address);
    f.editor->selectAll();
    // With no local file named, Backspace has nothing on disk it could offer to delete.
    QVERIFY(f.editor->get_selected_images(f.editor->textCursor()).isEmpty());
}

void TestNoteImages::preloaded_images_are_found_under_the_drawn_key()
{
    Fixture f("notas");
    image_files::write(f.vault.dir.path(), "notas/a.png", 12, 12);
    image_files::write(f.vault.dir.path(), "images/b.png", 14, 14); // found by name only
    test_support::DiagCapture capture;
    bool finished = false;
    // A file that is nowhere is known at once: nothing to wait for.
    f.editor->preload_images({"../notas/./a.png", "b.png", "falta.png", "a.png"}, [&] { finished = true; });
    // Four references make two loads: "../notas/./a.png" and "a.png" are cleaned up to the same
    // file, b.png is the second, and falta.png is not found.
    QVERIFY(capture.contains("DEBUG NoteEditor: Starting preload for 2 images."));
    QTRY_VERIFY(finished);
    QVERIFY(capture.contains("DEBUG NoteEditor: Preload finished. Triggering callback."));
    // Drawn now, they come straight from the cache: no placeholder, no second load.
    f.show("![](a.png) ![[b.png]]");
    // A plain comparison without waiting: if preloading had stored the picture under another key,
    // this would still be the placeholder.
    QCOMPARE(shown(*f.editor, "a.png").size(), QSize(12, 12));
    QCOMPARE(shown(*f.editor, "b.png").size(), QSize(14, 14));
    QVERIFY(!ImageHandler::is_loading(f.editor->image_key_for_name("a.png")));
    // Nothing left to wait for: the callback comes at once.
    bool again = false;
    f.editor->preload_images({"a.png"}, [&] { again = true; });
    // No event loop runs between the call and this check, so the callback must have been called
    // before preload_images returned. Callers have to be ready for that.
    QVERIFY(again);
}

void TestNoteImages::an_editor_waiting_on_another_editors_load_gets_the_image()
{
    vault_fixture::Vault vault;
    image_files::write(vault.dir.path(), "compartida.png", 40, 30);
    const QUrl base = QUrl::fromLocalFile(vault.dir.path() + "/");
    // Held by a pointer so that it can be destroyed in the middle of the load.
    auto first = std::make_unique<NoteEditor>(vault.fm());
    NoteEditor second(vault.fm());
    for (NoteEditor *e : {first.get(), &second}) {
        e->document()->setBaseUrl(base);
        e->setPlainText("![](compartida.png)");
        e->render_images();
    }
    QVERIFY(is_placeholder(shown(*first, "compartida.png")));  // starts the load
    // Both editors need the same file, and the second joins a load it did not start. It still has
    // to be told when that load ends.
    QVERIFY(is_placeholder(shown(second, "compartida.png"))); // waits for it
    // The load must not depend on the editor that began it; otherwise the second would keep its
    // placeholder for good.
    first.reset(); // its tab is closed before the image arrives
    QTRY_COMPARE(shown(second, "compartida.png").size(), QSize(40, 30));
    QVERIFY(!ImageHandler::is_loading(vault.file("compartida.png")));
}

void TestNoteImages::cache_cleared_during_a_load_stores_the_result_again()
{
    Fixture f;
    image_files::write(f.vault.dir.path(), "c.png", 5, 5);
    f.show("![](c.png)");
    (void)shown(*f.editor, "c.png");
    // Clearing comes between the start of the load and its arrival. Nothing in the test asks for
    // the picture again, so the entry awaited below must come from the load already under way.
    NoteEditor::clear_image_cache();
    QTRY_VERIFY(ImageHandler::get_cached_image(f.vault.file("c.png")).has_value());
}

void TestNoteImages::selected_images_are_the_files_drawn()
{
    Fixture f("notas");
    image_files::write(f.vault.dir.path(), "images/plano.png", 5, 5);
    image_files::write(f.vault.dir.path(), "notas/local.png", 5, 5);
    // Four references give two paths: the missing file is left out and the repeated one is listed
    // once, in the order of first appearance.
    f.show("![](plano.png) y ![[local.png]] y ![](falta.png) y ![](plano.png)");
    f.editor->selectAll();
    QCOMPARE(f.editor->get_selected_images(f.editor->textCursor()),
             QStringList({f.vault.file("images/plano.png"), f.vault.file("notas/local.png")}));
    QVERIFY(f.editor->cursor_contains_image(f.editor->textCursor()));
    QTextCursor none(f.editor->document());
    // Positions 2 to 5 lie inside the text of the first reference, before its drawn image.
    // Touching a reference is not the same as containing the image.
    none.setPosition(2);
    none.setPosition(5, QTextCursor::KeepAnchor);
    QVERIFY(!f.editor->cursor_contains_image(none));
}

void TestNoteImages::selection_with_an_image_holds_its_whole_reference()
{
    Fixture f;
    f.show("antes ![](foto.png) después");
    // "antes " takes 6 characters and the reference 13, so the image object sits at position 19,
    // right behind its reference.
    const int image = int(QString("antes ![](foto.png)").size());
    // Selecting just the drawn image (its reference is hidden off the active line)...
    QTextCursor c(f.editor->document());
    c.setPosition(image + 1);
    // The selection is made backwards, from 20 to 19, and covers the object alone. Setting it on
    // the editor widens it to 6 to 20, the start of the reference.
    c.setPosition(image, QTextCursor::KeepAnchor);
    f.editor->setTextCursor(c);
    QCOMPARE(f.editor->textCursor().selectionStart(), 6);
    QCOMPARE(f.editor->textCursor().selectionEnd(), image + 1);
    // ...copies and cuts it as its reference.
    f.editor->copy();
    // The object character itself must not reach the clipboard, where it would be pasted as a
    // stray symbol.
    QCOMPARE(QApplication::clipboard()->text(), QString("![](foto.png)"));
    f.editor->cut();
    // Two spaces remain, one from each side of the reference.
    QCOMPARE(f.editor->get_markdown_text(), QString("antes  después"));
}

void TestNoteImages::backspace_asks_before_deleting_the_image_file_data()
{
    QTest::addColumn<bool>("consent");
    QTest::addColumn<bool>("select_both");
    QTest::newRow("refused") << false << false;
    // With just a cursor behind the image, accepting removes the file and the drawn object; with a
    // selection, the selected text goes too.
    QTest::newRow("accepted") << true << false;
    QTest::newRow("two images selected") << true << true;
}

void TestNoteImages::backspace_asks_before_deleting_the_image_file()
{
    QFETCH(bool, consent);
    QFETCH(bool, select_both);
    Fixture f;
    image_files::write(f.vault.dir.path(), "uno.png", 5, 5);
    image_files::write(f.vault.dir.path(), "images/dos.png", 5, 5);
    const QString text = "![](uno.png)\n![[dos.png]]";
    f.show(text);
    QStringList asked;
    // Answers in place of the user and records each question. It captures local variables by
    // reference, which cleanup() makes harmless by removing it after the row.
    ModernDialog::set_test_responder([&](const DialogRequest &r) {
        asked << r.title + ": " + r.message;
        return consent ? DialogAnswer::accept() : DialogAnswer::reject();
    });
    QTextCursor c(f.editor->document());
    if (select_both) {
        // The cursor starts at position 0, so keeping the anchor there selects the whole note.
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    } else {
        // The reference has 12 characters and the image object follows at position 12, so the
        // cursor goes to 13, where Backspace meets the object.
        c.setPosition(int(QString("![](uno.png)").size()) + 1); // right after the first image
    }
    f.editor->setTextCursor(c);
    test_support::DiagCapture capture;
    QTest::keyClick(f.editor.get(), Qt::Key_Backspace);

    const QString one = "Eliminar Imagen del Disco: ¿Estás seguro de que quieres eliminar esta imagen del disco? Esta "
                        "acción no se puede deshacer.";
    const QString several = "Eliminar Imagen del Disco: ¿Estás seguro de que quieres eliminar la(s) imagen(es) "
                            "seleccionada(s) del disco? Esta acción no se puede deshacer.";
    // Exactly one question, even for two images: the list would be longer if each file were asked
    // about separately.
    QCOMPARE(asked, QStringList{select_both ? several : one});
    if (!consent) {
        // Refusing cancels the key press as a whole: text, drawn images and file all stay.
        QCOMPARE(f.editor->get_markdown_text(), text);
        QCOMPARE(drawn(*f.editor).size(), 2);
        QVERIFY(f.vault.exists("uno.png"));
        return;
    }
    QVERIFY(!f.vault.exists("uno.png"));
    QVERIFY(capture.contains("DEBUG: Deleted image file " + f.vault.file("uno.png")));
    if (select_both) {
        QVERIFY(!f.vault.exists("images/dos.png"));
        QCOMPARE(f.editor->get_markdown_text(), QString());
    } else {
        QVERIFY(f.vault.exists("images/dos.png"));
        // The drawn image went; its reference stays.
        QCOMPARE(f.editor->get_markdown_text(), text);
        QCOMPARE(drawn(*f.editor).size(), 1);
    }
}

void TestNoteImages::only_image_files_of_the_vault_are_offered_for_deletion_data()
{
    QTest::addColumn<QString>("reference");
    QTest::newRow("a note") << "![[Reunión.md]]";
    QTest::newRow("a document") << "![](informe.pdf)";
    // OUTSIDE is replaced in the test by the address of a file in a temporary folder, whose path
    // is not known until it runs.
    QTest::newRow("outside the vault") << "![](OUTSIDE)";
    QTest::newRow("web address with a local file of its name") << "![](https://example.com/images/logo.png)";
    QTest::newRow("missing file") << "![](falta.png)";
    // The path looks as if it were inside the vault. Only following the link shows that the file
    // lives elsewhere.
    QTest::newRow("reached through a folder linked elsewhere") << "![](Fotos/fuera.png)";
    QTest::newRow("wiki reference through a folder linked elsewhere") << "![[Fotos/fuera.png]]";
    QTest::newRow("a link to an image elsewhere") << "![](enlace.png)";
}

void TestNoteImages::only_image_files_of_the_vault_are_offered_for_deletion()
{
    QFETCH(QString, reference);
    Fixture f;
    QTemporaryDir outside;
    image_files::write(outside.path(), "fuera.png", 5, 5);
    reference.replace("OUTSIDE", QUrl::fromLocalFile(outside.filePath("fuera.png")).toString());
    f.vault.write("Reunión.md", "# Reunión");
    f.vault.write("informe.pdf", "%PDF-1.4");
    image_files::write(f.vault.dir.path(), "images/logo.png", 5, 5);
    QVERIFY(QFile::link(outside.path(), f.vault.file("Fotos")));
    QVERIFY(QFile::link(outside.filePath("fuera.png"), f.vault.file("enlace.png")));
    f.show(reference);
    // Each of these references is drawn, so Backspace really meets an image and the missing
    // question is not due to an empty line.
    QCOMPARE(drawn(*f.editor).size(), 1);
    bool asked = false;
    ModernDialog::set_test_responder([&](const DialogRequest &) {
        asked = true;
        // Accepting makes a wrong offer visible twice: asked becomes true, and the file checks
        // below would find the file gone.
        return DialogAnswer::accept();
    });
    f.editor->moveCursor(QTextCursor::End);
    QTest::keyClick(f.editor.get(), Qt::Key_Backspace);
    QVERIFY(!asked);
    QCOMPARE(drawn(*f.editor).size(), 0); // the key did its normal work
    QVERIFY(f.vault.exists("Reunión.md"));
    QVERIFY(f.vault.exists("informe.pdf"));
    QVERIFY(f.vault.exists("images/logo.png"));
    QVERIFY(QFileInfo::exists(outside.filePath("fuera.png")));
    // The link itself must survive too, not just the picture it points to.
    QVERIFY(QFileInfo(f.vault.file("enlace.png")).isSymLink());
}

void TestNoteImages::read_only_editor_never_asks()
{
    Fixture f;
    image_files::write(f.vault.dir.path(), "uno.png", 5, 5);
    f.show("![](uno.png)");
    bool asked = false;
    ModernDialog::set_test_responder([&](const DialogRequest &) {
        asked = true;
        return DialogAnswer::accept();
    });
    // Two states block editing: read-only, and a note still loading. Both are lifted at the end of
    // each round so that the second is tested on its own.
    for (int mode = 0; mode < 2; ++mode) {
        mode == 0 ? f.editor->setReadOnly(true) : f.editor->set_loading_state(true);
        f.editor->moveCursor(QTextCursor::End);
        QTest::keyClick(f.editor.get(), Qt::Key_Backspace);
        // Return is tried as well, since a blocked editor must neither ask nor take in a new line.
        QTest::keyClick(f.editor.get(), Qt::Key_Return);
        f.editor->setReadOnly(false);
        f.editor->set_loading_state(false);
    }
    QVERIFY(!asked);
    QVERIFY(f.vault.exists("uno.png"));
    // The object is still there, so the keys changed nothing in the document either.
    QCOMPARE(drawn(*f.editor).size(), 1);
}

void TestNoteImages::a_reference_split_across_chunks_is_drawn_once()
{
    vault_fixture::Vault v;
    image_files::write(v.dir.path(), "partida.png", 5, 5);
    // The first chunk ends inside the reference.
    const QString text = QString(EditorArea::chunk_size - 6, QLatin1Char('x')) + " ![](partida.png) fin\n![[partida.png]]";
    // The filler and the space take chunk_size - 5 characters, so a first chunk of chunk_size
    // characters ends after "![](p". Drawing chunk by chunk could miss this reference, and drawing
    // again over the whole text could double it.
    v.write("n.md", text.toUtf8());
    EditorArea area(v.fm());
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note("n.md", false, "n.md");
    QTRY_COMPARE(loaded.size(), 1);
    // Comparing the complete list catches both a missing and a doubled image, and the second
    // reference shows that later lines are still drawn.
    QCOMPARE(drawn(*area.text_editor), QStringList({"a.png)@partida.png", ".png]]@partida.png"}));
    QCOMPARE(area.text_editor->get_markdown_text(), text);
    // Loading must leave no undo step, or the first undo would take away text the user never
    // typed.
    QVERIFY(!area.text_editor->document()->isUndoAvailable());
}

void TestNoteImages::preloading_holds_the_first_display_until_every_image_arrived()
{
    vault_fixture::Vault v;
    image_files::write(v.dir.path(), "images/a.png", 1500, 10);
    image_files::write(v.dir.path(), "b.jpg", 20, 10, "JPG");
    v.write("notas/n.md", "![](a.png)\n![[b.jpg|100]]\n![](falta.png)");
    EditorArea area(v.fm());
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    test_support::DiagCapture capture;
    // The last argument turns preloading on. The test of split references leaves it out.
    area.load_note("notas/n.md", false, "n.md", true);
    QTRY_COMPARE(loaded.size(), 1);
    // All three references are counted here, including the missing one. It must not hold up the
    // display, as it will never arrive.
    QVERIFY(capture.contains("DEBUG: Preloading images: 3"));
    QVERIFY(capture.contains("DEBUG: Images preloaded. Resuming rendering..."));
    // Drawn from the cache at once, already at their shown size: the size asked for, proportions kept.
    QCOMPARE(shown(*area.text_editor, "a.png").width(), 800);
    // The file is 20 x 10 and the width asked for is 100, so the height follows as 50.
    QCOMPARE(shown(*area.text_editor, "b.jpg|100").size(), QSize(100, 50));
    QCOMPARE(box_label(shown(*area.text_editor, "falta.png")), QString("No encontrado: falta.png"));
    QVERIFY(!area.text_editor->document()->isUndoAvailable());
    // Inserting the text and drawing the images must not make a freshly opened note look edited.
    QVERIFY(!area.has_unsaved_changes());
}

// The test class is declared in a .cpp file with Q_OBJECT, so its generated meta-object code has
// to be included here, after the class.
TANDU_TEST_MAIN(TestNoteImages)
#include "test_note_images.moc"
