// The editor area: the load pipeline (chunks, supersession of stale steps) and the save rules
// (nothing written that the user did not have in front of them, changes on disk never overwritten),
// each checked against real files in a temporary vault.
#include "app/ui/editor_area.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/editors/title_editor.h"
#include "app/ui/notice_bar.h"
#include "app/utils/diagnostics.h"
#include "dialog_recorder.h"
#include "editor_fixture.h"
#include "file_size_limit.h"
#include "notice_button.h"
#include "vault_fixture.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>

using vault_fixture::Vault;

namespace {

QString lines_of(int characters)
{
    QString text;
    int n = 0;
    while (text.size() < characters)
        text += QStringLiteral("línea **%1** del texto\n").arg(n++);
    return text.left(characters);
}

// Loads and waits until the load is complete.
using editor_fixture::load;

// Types at the end of the note: real key presses for ASCII text (so the editor's own locks apply),
// an insertion through the editor for the rest, which QTest cannot type.
void type_at_end(EditorArea &area, const QString &text)
{
    area.text_editor->moveCursor(QTextCursor::End);
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(area.text_editor, text);
    else
        area.text_editor->insertPlainText(text);
}

// What other programs do to a file: append to it in place, or write a new file and rename it over.
void append_in_place(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    QCOMPARE(f.write(bytes), bytes.size());
}

void replace_by_rename(const QString &path, const QByteArray &bytes)
{
    const QString temp = path + ".tmp~";
    test_support::write_file(QFileInfo(temp).path(), QFileInfo(temp).fileName(), bytes);
    QCOMPARE(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()), 0);
}

QStringList conflict_copies(const Vault &v)
{
    QStringList found;
    QDirIterator it(v.dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (const QString f = it.next(); f.contains(QStringLiteral("(conflicto")))
            found << f;
    return found;
}

// Lets every pending read, timer and queued signal run.
void settle(const FileManager &fm)
{
    QTRY_COMPARE(fm.pending_reads(), 0);
    for (int i = 0; i < 5; ++i)
        QTest::qWait(0);
}

// Runs `action` on the GUI thread right after the area's read completion prints its line, before
// the next chunk step: the diagnostic sink only schedules it.
struct AfterRead {
    AfterRead(QObject *context, const QString &note_id, std::function<void()> action)
    {
        const QString needle = QStringLiteral("Async read finished for ") + note_id + QLatin1Char('.');
        set_diag_sink([context, needle, action](const QString &line) {
            if (line.contains(needle))
                QTimer::singleShot(0, context, action);
        });
    }
    ~AfterRead() { set_diag_sink({}); }
};

} // namespace

class TestEditorArea : public QObject {
    Q_OBJECT
private slots:
    void loads_in_chunks_data();
    void loads_in_chunks();
    void tables_are_drawn_wherever_the_chunks_fall_data();
    void tables_are_drawn_wherever_the_chunks_fall();
    void empty_note_loads_at_once();
    void first_line_hides_markers_once_left();
    void title_loses_md_ending_data();
    void title_loses_md_ending();
    void records_last_opened_note();
    void another_note_within_10ms_is_never_read();
    void stale_read_completion_is_dropped();
    void same_note_twice_loads_once();
    void folder_during_chunks_stops_appending();
    void load_is_not_editable_and_not_undoable();
    void empty_area_takes_no_typing();
    void save_while_loading_writes_nothing();
    void unreadable_note_is_locked_and_never_written_data();
    void unreadable_note_is_locked_and_never_written();
    void unchanged_text_is_not_written();
    void round_trip_is_byte_identical_data();
    void round_trip_is_byte_identical();
    void rule_characters_are_saved();
    void external_change_reloads_unedited_note();
    void external_change_with_edits_writes_conflict_copy();
    void touched_file_is_not_a_conflict();
    void outside_changes_are_followed_data();
    void outside_changes_are_followed();
    void edits_meeting_an_outside_change_go_to_a_copy();
    void renamed_note_or_folder_is_followed_data();
    void renamed_note_or_folder_is_followed();
    void gone_note_is_never_written_back_silently_data();
    void gone_note_is_never_written_back_silently();
    void object_characters_are_no_edit();
    void a_change_during_the_load_is_followed();
    void failed_save_keeps_text_and_refuses_to_switch();
    void folder_page_is_read_only_and_saves_nothing();
    void area_destroyed_while_reading_is_not_reached();
    void wheel_over_title_scrolls_text();
    void title_return_hands_focus_on();
    void a_note_taller_than_the_endless_page_is_laid_out_data();
    void a_note_taller_than_the_endless_page_is_laid_out();
};

void TestEditorArea::loads_in_chunks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("spans_turns"); // the window gets turns of its event loop meanwhile
    QTest::newRow("small") << 50 << false;
    QTest::newRow("exactly one chunk") << 10000 << false;
    QTest::newRow("one character more") << 10001 << false;
    QTest::newRow("three chunks") << 25000 << false;
    QTest::newRow("megabytes") << 3 * 1024 * 1024 << true;
}

void TestEditorArea::loads_in_chunks()
{
    QFETCH(int, size);
    QFETCH(bool, spans_turns);
    Vault v;
    const QString text = lines_of(size);
    v.write("n.md", text.toUtf8());
    EditorArea area(v.fm());
    QSignalSpy status(&area, &EditorArea::status_message);

    // Turns of the event loop between the read and the end of the load, and whether the editor
    // took typing in any of them.
    int turns = 0;
    bool editable_while_loading = false;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, &area, [&] {
        if (area.text_editor->is_loading) {
            ++turns;
            editable_while_loading = editable_while_loading || area.text_editor->accepts_edits();
        }
    });
    set_diag_sink([&](const QString &line) {
        if (line.contains(QLatin1String("Async read finished for n.md")))
            ticker.start();
    });
    QVERIFY(load(area, "n.md"));
    set_diag_sink({});
    ticker.stop();

    QCOMPARE(area.text_editor->get_markdown_text(), text);
    QCOMPARE(turns > 0, spans_turns);
    QVERIFY(!editable_while_loading);
    QVERIFY(!area.text_editor->is_loading);
    QVERIFY(area.text_editor->accepts_edits());
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Nota cargada (completa)."));
    QCOMPARE(status.last().at(1).toInt(), 2000);
}

// Lines of plain text without table or image characters, `characters` long in all (the last line
// shorter), each ending in a line break.
QString filler(int characters)
{
    QString text;
    while (text.size() < characters) {
        const int line = std::min(60, characters - int(text.size()));
        text += QString(line - 1, QLatin1Char('p')) + QLatin1Char('\n');
    }
    return text;
}

void TestEditorArea::tables_are_drawn_wherever_the_chunks_fall_data()
{
    // A note goes in by chunks of EditorArea::chunk_size characters cut at line ends; a chunk
    // without any '|' is not looked at for tables, which must not lose a table that ended the chunk
    // before it or starts the chunk itself.
    const int chunk = EditorArea::chunk_size;
    const QString table = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tables");
    QTest::newRow("table ends a chunk, the next has no bar")
        << filler(chunk - int(table.size())) + table + filler(2 * chunk) << 1;
    QTest::newRow("table starts a chunk after one without bars") << filler(chunk) + table + filler(chunk) << 1;
    QTest::newRow("table in the last chunk only") << filler(3 * chunk) + table << 1;
    QTest::newRow("two tables chunks apart")
        << table + filler(2 * chunk) + table + filler(chunk) << 2;
    QTest::newRow("table inside code after a chunk without bars")
        << filler(chunk) + QStringLiteral("```\n") + table + QStringLiteral("```\n") + filler(chunk) << 0;
}

void TestEditorArea::tables_are_drawn_wherever_the_chunks_fall()
{
    QFETCH(QString, text);
    QFETCH(int, tables);
    Vault v;
    v.write("n.md", text.toUtf8());
    EditorArea area(v.fm());
    QVERIFY(load(area, "n.md"));
    int drawn = 0;
    for (QTextFrame *frame : area.text_editor->document()->rootFrame()->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(frame)) {
            ++drawn;
            QCOMPARE(t->rows(), 3); // the header and the two rows, the separator line folded in
        }
    }
    QCOMPARE(drawn, tables);
    QCOMPARE(area.text_editor->get_markdown_text(), text);
}

void TestEditorArea::empty_note_loads_at_once()
{
    Vault v;
    v.write("vacia.md", "");
    EditorArea area(v.fm());
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    QVERIFY(area.load_note("vacia.md", false, "vacia.md", false, false)); // synchronous
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).toBool(), true);
    QCOMPARE(area.text_editor->toPlainText(), QString());
}

void TestEditorArea::first_line_hides_markers_once_left()
{
    Vault v;
    v.write("n.md", "# Título\n\n" + lines_of(30000).toUtf8()); // several chunks
    EditorArea area(v.fm());
    area.show();
    QVERIFY(load(area, "n.md"));
    NoteEditor *editor = area.text_editor;
    const QTextBlock first = editor->document()->begin();
    const auto hash_hidden = [&] {
        for (const auto &r : first.layout()->formats())
            if (r.start == 0)
                return r.format == editor->highlighter->hidden_format;
        return false;
    };
    QVERIFY(!hash_hidden()); // the cursor starts in the title line
    QTextCursor c(editor->document()->findBlockByNumber(2));
    editor->setTextCursor(c);
    QVERIFY(hash_hidden());
}

void TestEditorArea::title_loses_md_ending_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("note file name") << "plan.md" << "plan";
    QTest::newRow("other ending") << "plan.txt" << "plan.txt";
    QTest::newRow("md inside") << "a.md.b" << "a.md.b";
}

void TestEditorArea::title_loses_md_ending()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    Vault v;
    v.write("n.md", "x");
    EditorArea area(v.fm());
    QVERIFY(load(area, "n.md", title));
    QCOMPARE(area.title_edit->toPlainText(), shown);
    QVERIFY(!area.title_edit->isReadOnly()); // a note read as text can be renamed from its title
}

void TestEditorArea::records_last_opened_note()
{
    Vault v;
    v.write("dir/n.md", "x");
    EditorArea area(v.fm());
    QVERIFY(load(area, "dir/n.md"));
    QVERIFY(v.read("config.json").contains("\"last_opened_note\": \"dir/n.md\""));
}

void TestEditorArea::another_note_within_10ms_is_never_read()
{
    Vault v;
    v.write("a.md", "A");
    v.write("b.md", "B");
    EditorArea area(v.fm());
    test_support::DiagCapture capture;
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note("a.md", false, "a.md");
    area.load_note("b.md", false, "b.md");
    QTRY_COMPARE(loaded.count(), 1);
    settle(*v.fm());
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(area.text_editor->toPlainText(), QStringLiteral("B"));
    QVERIFY(!capture.contains(QStringLiteral("read finished for a.md")));
    QVERIFY(!capture.contains(v.file("a.md")));
}

void TestEditorArea::stale_read_completion_is_dropped()
{
    Vault v;
    v.write("a.md", "A");
    v.write("b.md", "B");
    EditorArea area(v.fm());
    test_support::DiagCapture capture;
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note("a.md", false, "a.md");
    // Due in the same timer pass as a's deferred read, right after it: the read is asked for,
    // and b is chosen before its answer can come back.
    QTimer::singleShot(10, &area, [&] { area.load_note("b.md", false, "b.md"); });
    QTRY_COMPARE(loaded.count(), 1);
    settle(*v.fm());
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(area.text_editor->toPlainText(), QStringLiteral("B"));
    QVERIFY(capture.contains(QStringLiteral("DEBUG EditorArea: Async read finished for a.md. Content len: 1")));
    QVERIFY(capture.contains(
        QStringLiteral("DEBUG EditorArea: Note ID changed (Current: b.md vs a.md), aborting render.")));
}

void TestEditorArea::same_note_twice_loads_once()
{
    Vault v;
    v.write("a.md", lines_of(30000).toUtf8());
    EditorArea area(v.fm());
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    area.load_note("a.md", false, "a.md");
    {
        // The second request comes while the first one's chunks are still pending.
        AfterRead again(&area, "a.md", [&] {
            set_diag_sink({});
            area.load_note("a.md", false, "a.md");
        });
        QTRY_COMPARE(loaded.count(), 1);
    }
    settle(*v.fm());
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(area.text_editor->get_markdown_text(), lines_of(30000));
}

void TestEditorArea::folder_during_chunks_stops_appending()
{
    Vault v;
    v.write("big.md", lines_of(40000).toUtf8());
    QDir(v.dir.path()).mkdir("Carpeta");
    EditorArea area(v.fm());
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    QSignalSpy status(&area, &EditorArea::status_message);
    bool folder_shown = false;
    {
        AfterRead folder(&area, "big.md", [&] {
            area.load_note("Carpeta", true, "Carpeta");
            folder_shown = true;
        });
        area.load_note("big.md", false, "big.md");
        QTRY_VERIFY(folder_shown);
    }
    settle(*v.fm());
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(status.count(), 0);
    QVERIFY(!area.text_editor->is_loading);
    QVERIFY(area.text_editor->isReadOnly());
    QVERIFY(area.current_note_id.isEmpty());
    QVERIFY(area.text_editor->toPlainText().contains(QStringLiteral("Carpeta: Carpeta")));
    QVERIFY(!area.text_editor->toPlainText().contains(QStringLiteral("línea")));
}

// Loading is not editing: typed text would land between chunks, and one Ctrl+Z after the load
// would remove the note's last chunk (which the autosave would then write).
void TestEditorArea::load_is_not_editable_and_not_undoable()
{
    Vault v;
    const QString text = lines_of(35000);
    v.write("n.md", text.toUtf8());
    v.age("n.md");
    EditorArea area(v.fm());
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    bool typed = false;
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    {
        AfterRead typing(&area, "n.md", [&] {
            QVERIFY(area.text_editor->is_loading);
            area.text_editor->moveCursor(QTextCursor::End);
            QTest::keyClicks(area.text_editor, QStringLiteral("intruso"));
            QTest::keyClick(area.text_editor, Qt::Key_Z, Qt::ControlModifier);
            typed = true;
        });
        area.load_note("n.md", false, "n.md");
        QTRY_COMPARE(loaded.count(), 1);
    }
    QVERIFY(typed);
    QCOMPARE(area.text_editor->get_markdown_text(), text);
    QVERIFY(!area.text_editor->document()->isUndoAvailable());
    QTest::keyClick(area.text_editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(area.text_editor->get_markdown_text(), text);
    QVERIFY(area.save_current_note(true).ok);
    QVERIFY(v.aged("n.md"));

    // Edits after the load are undoable as usual, down to the loaded text and no further.
    type_at_end(area, QStringLiteral("ab"));
    QVERIFY(area.text_editor->document()->isUndoAvailable());
    while (area.text_editor->document()->isUndoAvailable())
        area.text_editor->undo();
    QCOMPARE(area.text_editor->get_markdown_text(), text);
}

void TestEditorArea::save_while_loading_writes_nothing()
{
    Vault v;
    v.write("n.md", lines_of(30000).toUtf8());
    v.age("n.md");
    EditorArea area(v.fm());
    QSignalSpy status(&area, &EditorArea::status_message);
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    std::optional<SaveResult> during;
    {
        AfterRead save(&area, "n.md", [&] { during = area.save_current_note(false); });
        area.load_note("n.md", false, "n.md");
        QTRY_COMPARE(loaded.count(), 1);
    }
    QVERIFY(during && during->ok && during->title == QStringLiteral("n"));
    QVERIFY(v.aged("n.md"));
    QCOMPARE(status.count(), 1); // only "Nota cargada (completa)."
}

void TestEditorArea::unreadable_note_is_locked_and_never_written_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::newRow("missing") << "falta.md" << QByteArray();
    QTest::newRow("not UTF-8") << "latin1.md" << QByteArray("caf\xe9 con le\xf1" "a");
    // Images and binary files chosen in the tree show a page of their own (test_file_pages).
}

void TestEditorArea::unreadable_note_is_locked_and_never_written()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, bytes);
    Vault v;
    if (!bytes.isEmpty())
        v.write(id, bytes);
    EditorArea area(v.fm());
    QSignalSpy status(&area, &EditorArea::status_message);
    QVERIFY(load(area, id));
    QVERIFY(area.text_editor->is_locked());
    QVERIFY(area.text_editor->toPlainText().contains(QStringLiteral("no se puede editar")));
    QVERIFY(status.last().at(0).toString().contains(QStringLiteral("solo lectura")));

    area.text_editor->setReadOnly(true);
    area.text_editor->setReadOnly(false); // leaving read mode does not unlock it
    type_at_end(area, QStringLiteral("zq"));
    area.text_editor->toggle_bold();
    QVERIFY(!area.text_editor->toPlainText().contains(QStringLiteral("zq")));
    QVERIFY(!area.text_editor->toPlainText().contains(QStringLiteral("**")));
    QVERIFY(!area.has_unsaved_changes());
    QVERIFY(area.save_current_note(false).ok);
    QVERIFY(area.save_current_note(true).ok);
    QCOMPARE(v.exists(id), !bytes.isEmpty());
    if (!bytes.isEmpty())
        QCOMPARE(v.read(id), bytes);

    // The next note is editable again.
    v.write("bien.md", "ok");
    QVERIFY(load(area, "bien.md"));
    QVERIFY(area.text_editor->accepts_edits());
}

void TestEditorArea::unchanged_text_is_not_written()
{
    Vault v;
    v.write("n.md", "uno\ndos\n");
    v.age("n.md");
    EditorArea area(v.fm());
    QSignalSpy status(&area, &EditorArea::status_message);
    QVERIFY(load(area, "n.md"));
    QVERIFY(area.save_current_note(false).ok);
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Guardado."));
    // Typed and removed again by hand: the document is modified, the text is not.
    type_at_end(area, QStringLiteral("z"));
    QTest::keyClick(area.text_editor, Qt::Key_Backspace);
    QVERIFY(area.text_editor->document()->isModified());
    QVERIFY(!area.has_unsaved_changes());
    QVERIFY(area.save_current_note(true).ok);
    QVERIFY(v.aged("n.md"));
    // Switching to another note rewrites nothing either.
    v.write("otra.md", "x");
    QVERIFY(load(area, "otra.md"));
    QVERIFY(v.aged("n.md"));
}

void TestEditorArea::round_trip_is_byte_identical_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved"); // after typing "x" at the end
    QTest::newRow("plain") << QByteArray("# T\n\ntexto") << QByteArray("# T\n\ntextox");
    QTest::newRow("trailing line break") << QByteArray("a\n") << QByteArray("a\nx");
    QTest::newRow("empty") << QByteArray() << QByteArray("x");
    QTest::newRow("no-break spaces") << QByteArray("\xc2\xab\xc2\xa0hola\xc2\xa0\xc2\xbb 10\xc2\xa0km")
                                     << QByteArray("\xc2\xab\xc2\xa0hola\xc2\xa0\xc2\xbb 10\xc2\xa0kmx");
    QTest::newRow("tabs, blanks, empty lines") << QByteArray("\t- a  \n\n\n   \n") << QByteArray("\t- a  \n\n\n   \nx");
    QTest::newRow("rule lines and markers") << QByteArray("---\n***\n==m== `c` [[#h]]\n")
                                            << QByteArray("---\n***\n==m== `c` [[#h]]\nx");
    QTest::newRow("code block") << QByteArray("```py\nx = '''\n'''\n```\n") << QByteArray("```py\nx = '''\n'''\n```\nx");
    QTest::newRow("CR LF read as LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\nx");
    QTest::newRow("lone CR read as LF") << QByteArray("a\rb") << QByteArray("a\nbx");
    QTest::newRow("object character removed") << QByteArray("![i](p.png)\xef\xbf\xbc!") << QByteArray("![i](p.png)!x");
    QTest::newRow("line separator kept") << QByteArray("a\xe2\x80\xa8" "b") << QByteArray("a\xe2\x80\xa8" "bx");
    // An emoji across the 10000-character chunk boundary, and a note of several chunks.
    QByteArray emoji = QByteArray(9999, 'a') + "\xf0\x9f\x98\x80" + QByteArray(50, 'b');
    QTest::newRow("surrogate pair at chunk boundary") << emoji << emoji + "x";
    const QByteArray big = lines_of(45000).toUtf8();
    QTest::newRow("several chunks") << big << big + "x";
}

void TestEditorArea::round_trip_is_byte_identical()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    Vault v;
    v.write("n.md", file);
    EditorArea area(v.fm());
    QVERIFY(load(area, "n.md"));
    type_at_end(area, QStringLiteral("x"));
    const SaveResult result = area.save_current_note(false);
    QVERIFY(result.ok);
    QCOMPARE(v.read("n.md"), saved);
}

// An empty tab belongs to no file: whatever were typed there could never be saved.
void TestEditorArea::empty_area_takes_no_typing()
{
    Vault v;
    v.write("n.md", "nota");
    v.write("vacia.md", "");
    EditorArea area(v.fm());
    area.resize(700, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QTest::keyClicks(area.text_editor, QStringLiteral("perdido"));
    QCOMPARE(area.text_editor->toPlainText(), QString());
    // It says why, and where notes come from; an empty note shows no such hint.
    const auto painted = [&] { return area.text_editor->viewport()->grab().toImage(); };
    const QImage hint = painted();
    QVERIFY(load(area, "vacia.md"));
    const QImage empty_note = painted();
    QVERIFY(hint != empty_note);
    area.clear();
    QCOMPARE(painted(), hint);

    QVERIFY(load(area, "n.md"));
    type_at_end(area, QStringLiteral(" editada"));
    QCOMPARE(area.text_editor->toPlainText(), QStringLiteral("nota editada"));

    area.clear();
    QTest::keyClicks(area.text_editor, QStringLiteral("perdido"));
    QCOMPARE(area.text_editor->toPlainText(), QString());
}

void TestEditorArea::rule_characters_are_saved()
{
    Vault v;
    v.write("n.md", "antes\n*-_*");
    EditorArea area(v.fm());
    QVERIFY(load(area, "n.md"));
    area.text_editor->moveCursor(QTextCursor::End);
    QTest::keyClick(area.text_editor, Qt::Key_Return);
    type_at_end(area, QStringLiteral("después"));
    QVERIFY(area.save_current_note(false).ok);
    QCOMPARE(v.read("n.md"), QByteArray("antes\n*-_*\ndespu\xc3\xa9s"));
}

void TestEditorArea::external_change_reloads_unedited_note()
{
    Vault v;
    v.write("n.md", "original");
    EditorArea area(v.fm());
    QVERIFY(load(area, "n.md"));
    QSignalSpy status(&area, &EditorArea::status_message);
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    v.write("n.md", "cambiado por otro programa");
    QVERIFY(area.save_current_note(true).ok);
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(area.text_editor->toPlainText(), QStringLiteral("cambiado por otro programa"));
    QCOMPARE(v.read("n.md"), QByteArray("cambiado por otro programa"));
    // The last word the status bar has, so the user reads it.
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("La nota cambió en el disco y se ha recargado."));
}

void TestEditorArea::external_change_with_edits_writes_conflict_copy()
{
    Vault v;
    v.write("dir/n.md", "original");
    EditorArea area(v.fm());
    QVERIFY(load(area, "dir/n.md", "n.md"));
    QSignalSpy moved(&area, &EditorArea::note_id_changed);
    QSignalSpy open_copy(&area, &EditorArea::open_note_requested);
    type_at_end(area, QStringLiteral(" mío"));
    v.write("dir/n.md", "del otro lado");

    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    const SaveResult first = area.save_current_note(true);
    QVERIFY(first.ok);
    QCOMPARE(v.read("dir/n.md"), QByteArray("del otro lado"));
    QCOMPARE(v.read("dir/n (conflicto).md"), QByteArray("original m\xc3\xado"));
    // The tab stays on the note and shows it as the other program left it.
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(area.current_note_id, QStringLiteral("dir/n.md"));
    QCOMPARE(area.title_edit->toPlainText(), QStringLiteral("n"));
    QCOMPARE(first.title, std::optional<QString>(QStringLiteral("n")));
    QCOMPARE(area.text_editor->get_markdown_text(), QStringLiteral("del otro lado"));
    QVERIFY(!area.has_unsaved_changes());
    QCOMPARE(moved.count(), 0);
    QCOMPARE(area.notice_bar->notice_text(EditorArea::conflict_notice),
             QStringLiteral("Esta nota cambió fuera de Tandu. Tus cambios se guardaron en «n (conflicto).md»."));

    // "Comparar" shows both versions; "Abrir la copia" asks for the copy in a tab of its own.
    {
        DialogRecorder dialogs;
        notice_button(area, "Comparar")->click();
        QCOMPARE(ModernDialog::test_shown().size(), 1);
        QCOMPARE(ModernDialog::test_shown().first().title, QStringLiteral("Comparar versiones"));
    }
    notice_button(area, "Abrir la copia")->click();
    QCOMPARE(open_copy.count(), 1);
    QCOMPARE(open_copy.at(0).at(0).toString(), QStringLiteral("dir/n (conflicto).md"));
    QVERIFY(!area.notice_bar->has_notice(EditorArea::conflict_notice));

    // Further edits go to the note itself; a second conflict gets a numbered copy.
    type_at_end(area, QStringLiteral("!"));
    QVERIFY(area.save_current_note(true).ok);
    QCOMPARE(v.read("dir/n.md"), QByteArray("del otro lado!"));
    type_at_end(area, QStringLiteral("?"));
    v.write("dir/n.md", "tocado");
    QVERIFY(area.save_current_note(true).ok);
    QCOMPARE(v.read("dir/n.md"), QByteArray("tocado"));
    QCOMPARE(v.read("dir/n (conflicto 2).md"), QByteArray("del otro lado!?"));
    QCOMPARE(v.read("dir/n (conflicto).md"), QByteArray("original m\xc3\xado"));
}

void TestEditorArea::touched_file_is_not_a_conflict()
{
    Vault v;
    v.write("n.md", "igual");
    EditorArea area(v.fm());
    QVERIFY(load(area, "n.md"));
    v.write("n.md", "igual"); // rewritten with the same text: a new time stamp only
    type_at_end(area, QStringLiteral("!"));
    QVERIFY(area.save_current_note(true).ok);
    QCOMPARE(v.read("n.md"), QByteArray("igual!"));
    QVERIFY(!v.exists("n (conflicto).md"));
}

void TestEditorArea::outside_changes_are_followed_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("how");
    QTest::newRow("append at the root") << "n.md" << "append";
    QTest::newRow("append in a sub-folder") << "Proyectos/n.md" << "append";
    QTest::newRow("append two folders down") << "Proyectos/Sub/n.md" << "append";
    QTest::newRow("replaced by a rename") << "Proyectos/n.md" << "rename";
    QTest::newRow("rewritten in place, same size") << "Proyectos/Sub/n.md" << "overwrite";
}

// After a save of its own (as the autosave makes), the tab follows another program's change through
// the watch on its file: reloaded with the cursor where it was, and the next edit saved into the
// same file, with no conflict copy.
void TestEditorArea::outside_changes_are_followed()
{
    QFETCH(QString, id);
    QFETCH(QString, how);
    Vault v;
    v.write(id, "texto");
    EditorArea area(v.fm());
    QVERIFY(load(area, id));
    type_at_end(area, QStringLiteral(" uno"));
    QVERIFY(area.save_current_note(true).ok);
    QCOMPARE(v.read(id), QByteArray("texto uno"));
    const int cursor = area.text_editor->textCursor().position();

    QSignalSpy status(&area, &EditorArea::status_message);
    QByteArray now;
    if (how == "append") {
        append_in_place(v.file(id), "\nañadido");
        now = "texto uno\nañadido";
    } else if (how == "rename") {
        replace_by_rename(v.file(id), "otro texto entero");
        now = "otro texto entero";
    } else {
        QFile f(v.file(id));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write("TEXTO UNO"), 9);
        f.close();
        now = "TEXTO UNO";
    }
    QTRY_COMPARE(area.text_editor->get_markdown_text(), QString::fromUtf8(now));
    QTRY_VERIFY(!area.text_editor->is_loading);
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("La nota cambió en el disco y se ha recargado."));
    QCOMPARE(area.text_editor->textCursor().position(), cursor);
    QVERIFY(!area.has_unsaved_changes());

    type_at_end(area, QStringLiteral(" dos"));
    QVERIFY(area.save_current_note(true).ok);
    QCOMPARE(v.read(id), now + " dos");
    QCOMPARE(conflict_copies(v), QStringList());
    QCOMPARE(area.current_note_id, id);
}

void TestEditorArea::edits_meeting_an_outside_change_go_to_a_copy()
{
    Vault v;
    v.write("Sub/n.md", "original");
    EditorArea area(v.fm());
    QVERIFY(load(area, "Sub/n.md"));
    type_at_end(area, QStringLiteral(" mío"));
    append_in_place(v.file("Sub/n.md"), " y del otro");
    // No save is asked for: the watch sees the change, and both texts are kept at once.
    QTRY_VERIFY(area.notice_bar->has_notice(EditorArea::conflict_notice));
    QCOMPARE(v.read("Sub/n (conflicto).md"), QByteArray("original m\xc3\xado"));
    QCOMPARE(v.read("Sub/n.md"), QByteArray("original y del otro"));
    QTRY_COMPARE(area.text_editor->get_markdown_text(), QStringLiteral("original y del otro"));
    QCOMPARE(area.current_note_id, QStringLiteral("Sub/n.md"));
}

void TestEditorArea::renamed_note_or_folder_is_followed_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("new_id");
    QTest::newRow("the note renamed") << "A/n.md" << "A/n.md" << "A/m.md" << "A/m.md";
    QTest::newRow("its folder renamed") << "A/n.md" << "A" << "B" << "B/n.md";
    QTest::newRow("a folder two levels up renamed") << "A/B/n.md" << "A" << "Z" << "Z/B/n.md";
}

// Another program renames the note or a folder above it: the tab keeps the note open under its
// new name, edits and all, and saves go there; nothing comes back at the old name.
void TestEditorArea::renamed_note_or_folder_is_followed()
{
    QFETCH(QString, id);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, new_id);
    Vault v;
    v.write(id, "texto");
    v.write("A/otra.md", "otra");
    EditorArea area(v.fm());
    QVERIFY(load(area, id));
    QSignalSpy moved(&area, &EditorArea::note_id_changed);
    type_at_end(area, QStringLiteral(" mío"));
    QVERIFY(QDir(v.dir.path()).rename(from, to));

    QTRY_COMPARE(area.current_note_id, new_id);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).toString(), id);
    QCOMPARE(moved.at(0).at(1).toString(), new_id);
    QCOMPARE(area.title_edit->toPlainText(), QFileInfo(new_id).completeBaseName());
    QVERIFY(!area.notice_bar->has_notice(EditorArea::missing_notice));
    QVERIFY(area.has_unsaved_changes());
    QVERIFY(area.save_current_note(true).ok);
    QCOMPARE(v.read(new_id), QByteArray("texto m\xc3\xado"));
    QVERIFY(!v.exists(id));

    // Found by a save as well, when the report of the rename has not arrived yet.
    EditorArea again(v.fm());
    QVERIFY(load(again, new_id));
    type_at_end(again, QStringLiteral("!"));
    QVERIFY(QDir(v.dir.path()).rename(new_id, new_id + ".md"));
    QVERIFY(again.save_current_note(true).ok);
    QCOMPARE(again.current_note_id, new_id + ".md");
    QCOMPARE(v.read(new_id + ".md"), QByteArray("texto m\xc3\xado!"));
}

void TestEditorArea::gone_note_is_never_written_back_silently_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("edited");
    QTest::newRow("deleted, with edits") << "delete" << true;
    QTest::newRow("deleted, without edits") << "delete" << false;
    QTest::newRow("moved to another folder") << "move" << true;
    QTest::newRow("moved into a hidden folder") << "hide" << true;
    QTest::newRow("its folder deleted") << "delete folder" << true;
}

void TestEditorArea::gone_note_is_never_written_back_silently()
{
    QFETCH(QString, how);
    QFETCH(bool, edited);
    Vault v;
    v.write("Sub/n.md", "texto");
    QDir().mkpath(v.file("Otra"));
    QDir().mkpath(v.file(".papelera"));
    EditorArea area(v.fm());
    QVERIFY(load(area, "Sub/n.md"));
    if (edited)
        type_at_end(area, QStringLiteral(" mío"));
    if (how == "delete")
        QVERIFY(QFile::remove(v.file("Sub/n.md")));
    else if (how == "move")
        QVERIFY(QDir(v.dir.path()).rename("Sub/n.md", "Otra/n.md"));
    else if (how == "hide")
        QVERIFY(QDir(v.dir.path()).rename("Sub/n.md", ".papelera/n.md"));
    else
        QVERIFY(QDir(v.file("Sub")).removeRecursively());

    QTRY_VERIFY(area.notice_bar->has_notice(EditorArea::missing_notice));
    QCOMPARE(area.notice_bar->notice_text(EditorArea::missing_notice),
             QStringLiteral("La nota se movió o se eliminó fuera de Tandu."));
    QCOMPARE(area.current_note_id, QStringLiteral("Sub/n.md"));
    // No save, whatever is typed, brings the file back on its own.
    type_at_end(area, QStringLiteral("!"));
    const SaveResult saved = area.save_current_note(true);
    QVERIFY(!saved.ok);
    QVERIFY(!v.exists("Sub/n.md"));
    QCOMPARE(area.text_editor->get_markdown_text(), QString(edited ? "texto mío!" : "texto!"));

    // Unless the user asks for it.
    notice_button(area, "Guardar aquí de nuevo")->click();
    QCOMPARE(v.read("Sub/n.md"), QByteArray(edited ? "texto m\xc3\xado!" : "texto!"));
    QVERIFY(!area.notice_bar->has_notice(EditorArea::missing_notice));
    QVERIFY(!area.has_unsaved_changes());
    type_at_end(area, QStringLiteral("?"));
    QVERIFY(area.save_current_note(true).ok);
    QCOMPARE(v.read("Sub/n.md"), QByteArray(edited ? "texto m\xc3\xado!?" : "texto!?"));

    // "Cerrar pestaña" asks the tab to go.
    QFile::remove(v.file("Sub/n.md"));
    QTRY_VERIFY(area.notice_bar->has_notice(EditorArea::missing_notice));
    QSignalSpy close(&area, &EditorArea::close_requested);
    notice_button(area, "Cerrar pestaña")->click();
    QCOMPARE(close.count(), 1);
    QVERIFY(!v.exists("Sub/n.md"));
}

// U+FFFC is dropped as the note loads; that alone writes nothing, and the first real edit writes
// the text without it.
void TestEditorArea::object_characters_are_no_edit()
{
    Vault v;
    const QByteArray text = "# Nota\n\nAquí \xef\xbf\xbc hay uno.\n";
    v.write("n.md", text);
    v.age("n.md");
    EditorArea area(v.fm());
    QVERIFY(load(area, "n.md"));
    settle(*v.fm());
    QVERIFY(!area.has_unsaved_changes());
    QVERIFY(!area.text_editor->document()->isModified());
    QVERIFY(area.save_current_note(true).ok);
    QVERIFY(v.aged("n.md"));
    QCOMPARE(v.read("n.md"), text);

    type_at_end(area, QStringLiteral("!"));
    QVERIFY(area.save_current_note(true).ok);
    QCOMPARE(v.read("n.md"), QByteArray("# Nota\n\nAqu\xc3\xad  hay uno.\n!"));
}

// The file changes between the read and the end of the load (several chunks): the tab ends on the
// new text, and nothing it shows is saved over it.
void TestEditorArea::a_change_during_the_load_is_followed()
{
    Vault v;
    const QString text = lines_of(3 * EditorArea::chunk_size);
    v.write("n.md", text.toUtf8());
    EditorArea area(v.fm());
    {
        AfterRead change(&area, "n.md", [&] { v.write("n.md", "escrito por otro programa"); });
        QVERIFY(load(area, "n.md"));
    }
    QTRY_COMPARE(area.text_editor->get_markdown_text(), QStringLiteral("escrito por otro programa"));
    QTRY_VERIFY(!area.text_editor->is_loading);
    QVERIFY(area.save_current_note(true).ok);
    QCOMPARE(v.read("n.md"), QByteArray("escrito por otro programa"));
    QCOMPARE(conflict_copies(v), QStringList());
}

void TestEditorArea::failed_save_keeps_text_and_refuses_to_switch()
{
    Vault v;
    v.write("sub/n.md", "texto");
    v.write("otra.md", "otra");
    EditorArea area(v.fm());
    QVERIFY(load(area, "sub/n.md"));
    type_at_end(area, QStringLiteral(" nuevo"));

    {
        FileSizeLimit full_disk(4);
        QSignalSpy status(&area, &EditorArea::status_message);
        const SaveResult silent = area.save_current_note(true);
        QVERIFY(!silent.ok);
        QVERIFY(silent.error.contains(QStringLiteral("no se pudo escribir")));
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Error al guardar."));

        DialogRecorder dialogs;
        QVERIFY(!area.load_note("otra.md", false, "otra.md"));
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY(dialogs.messages().first().startsWith(QStringLiteral("No se pudo guardar la nota: ")));
        QCOMPARE(area.current_note_id, QStringLiteral("sub/n.md"));
        QCOMPARE(area.text_editor->get_markdown_text(), QStringLiteral("texto nuevo"));
        QVERIFY(area.has_unsaved_changes());
        QCOMPARE(v.read("sub/n.md"), QByteArray("texto"));
    }

    // Once the disk takes it the same text is written and the switch goes ahead.
    QVERIFY(load(area, "otra.md"));
    QCOMPARE(v.read("sub/n.md"), QByteArray("texto nuevo"));
}

void TestEditorArea::folder_page_is_read_only_and_saves_nothing()
{
    Vault v;
    v.write("n.md", "x");
    EditorArea area(v.fm());
    QVERIFY(load(area, "n.md"));
    QVERIFY(area.load_note("Proyectos", true, "<Proyectos>"));
    QVERIFY(area.current_note_id.isEmpty());
    QVERIFY(area.text_editor->isReadOnly());
    QCOMPARE(area.title_edit->toPlainText(), QStringLiteral("<Proyectos>"));
    QVERIFY(area.text_editor->toPlainText().contains(QStringLiteral("Carpeta: <Proyectos>")));
    QCOMPARE(area.save_current_note(false).title, std::nullopt);
    // Loading a note afterwards leaves read mode.
    QVERIFY(load(area, "n.md"));
    QVERIFY(!area.text_editor->isReadOnly());
}

void TestEditorArea::area_destroyed_while_reading_is_not_reached()
{
    Vault v;
    v.write("n.md", lines_of(20000).toUtf8());
    auto *area = new EditorArea(v.fm());
    const QPointer<EditorArea> alive(area);
    area->load_note("n.md", false, "n.md");
    QTimer::singleShot(10, area, [area] { delete area; }); // right after the read was asked for
    QTRY_VERIFY(alive.isNull()); // before the vault and its file store go
    settle(*v.fm());
    // Nothing to check but survival: the completion must not touch the deleted area.
    QCOMPARE(v.fm()->pending_reads(), 0);
}

void TestEditorArea::wheel_over_title_scrolls_text()
{
    Vault v;
    v.write("n.md", lines_of(20000).toUtf8());
    EditorArea area(v.fm());
    area.resize(600, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(load(area, "n.md"));
    QScrollBar *bar = area.text_editor->verticalScrollBar();
    bar->setValue(500);
    QWheelEvent notch(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(area.title_edit, &notch);
    QCOMPARE(bar->value(), 560);
    QWheelEvent margin(QPointF(2, 200), QPointF(2, 200), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(&area, &margin);
    QCOMPARE(bar->value(), 620);
}

void TestEditorArea::title_return_hands_focus_on()
{
    Vault v;
    EditorArea area(v.fm());
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QSignalSpy returned(area.title_edit, &TitleEditor::return_pressed);
    area.title_edit->setFocus();
    // A name is one line: Shift+Return hands on just the same, and no key breaks the line.
    QTest::keyClick(area.title_edit, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(returned.count(), 1);
    QTest::keyClick(area.title_edit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(returned.count(), 2);
    QCOMPARE(area.title_edit->blockCount(), 1);
    QTRY_VERIFY(area.text_editor->hasFocus());
    // One line high whatever it holds: the font's line plus margins and 10 pixels.
    const int expected = area.title_edit->fontMetrics().height() + area.title_edit->contentsMargins().top()
                         + area.title_edit->contentsMargins().bottom() + 10;
    QCOMPARE(area.title_edit->height(), expected);
}

void TestEditorArea::a_note_taller_than_the_endless_page_is_laid_out_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("loaded") << "loaded";
    QTest::newRow("pasted into an empty note") << "pasted";
    QTest::newRow("laid out again for a narrower window") << "narrower";
}

// Qt's layout loops for ever on a line below 8,388,607 px of an endless page: a long note is that
// tall (half a million short lines here), and the window must come back from laying it out.
void TestEditorArea::a_note_taller_than_the_endless_page_is_laid_out()
{
    QFETCH(QString, how);
    const QString text = QStringLiteral("a\n").repeated(520000);
    Vault v;
    v.write("n.md", how == QLatin1String("pasted") ? QByteArray() : text.toUtf8());
    EditorArea area(v.fm());
    area.resize(800, 600);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Half a million lines take seconds to go in, more on a loaded machine.
    QVERIFY(load(area, "n.md", QString(), 60000));
    NoteEditor *editor = area.text_editor;
    if (how == QLatin1String("pasted")) {
        QApplication::clipboard()->setText(text);
        editor->paste();
    } else if (how == QLatin1String("narrower")) {
        area.resize(600, 600);
        QApplication::processEvents();
    }
    QCOMPARE(editor->get_markdown_text(), text);
    // Checked first, so that a missing page fails here rather than hanging in the layout below. A
    // paste of this size is laid out on the next turn of the event loop.
    QTRY_VERIFY(editor->document()->pageSize().height() > 0);
    const qreal height = editor->document()->documentLayout()->documentSize().height();
    QVERIFY2(height > 8388607, qPrintable(QString::number(height)));
    // The end of the note can be reached and drawn.
    editor->moveCursor(QTextCursor::End);
    QApplication::processEvents();
    QCOMPARE(editor->textCursor().position(), editor->document()->characterCount() - 1);
}

TANDU_TEST_MAIN(TestEditorArea)
#include "test_editor_area.moc"
