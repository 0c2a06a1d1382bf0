// The colours of a loaded note, worked out piece by piece on worker threads, against the same note
// coloured by the highlighter alone, line by line: the same state (code languages by name) and the
// same formats on every line, whether the pieces could be used or a wrong cut sent the rest of the
// note back to the editor's own highlighter.
#include "app/ui/editor_area.h"
#include "app/ui/editors/block_states.h"
#include "app/ui/editors/load_highlighter.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"
#include "vault_fixture.h"

#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using vault_fixture::Vault;

namespace {

// Prose, lists, links, callouts and fenced code in several languages, `repeats` times over: every
// few repeats a run of lines without a blank, so cuts fall both between and far from code blocks.
QString mixed_note(int repeats)
{
    const char *const languages[] = {"python", "cpp", "js", "sql", "sinlenguaje", ""};
    QString text;
    for (int i = 0; i < repeats; ++i) {
        text += QStringLiteral("## Sección %1\n\nTexto con **negrita**, *cursiva*, ==resaltado==, `código` y "
                               "[[Otra nota#Título|alias]] o https://ejemplo.org/%1.\n\n")
                    .arg(i);
        text += QStringLiteral("- uno\n- *dos*\n\n> [!note] Aviso %1\n> dentro del aviso\n\n> cita simple\n\n").arg(i);
        text += QStringLiteral("```%1\nint x = %2; // comentario\n\nreturn \"cadena\";\n```\n\n")
                    .arg(QLatin1String(languages[i % 6]))
                    .arg(i);
        if (i % 7 == 3)
            text += QStringLiteral("línea seguida\n").repeated(40);
    }
    return text;
}

struct Reference {
    QTextDocument doc;
    MarkdownHighlighter highlighter{&doc};
};

// The note coloured as the editor's highlighter alone colours it, the first line the active one.
void colour_alone(Reference &ref, const QString &text, const QString &theme)
{
    ref.highlighter.set_theme(theme);
    {
        const QSignalBlocker quiet(&ref.doc);
        QTextCursor(&ref.doc).insertText(text);
    }
    ref.highlighter.active_block = ref.doc.begin();
    ref.highlighter.rehighlight();
}

// A state as something two highlighters can agree on: code states by their language's name.
QString state_name(int state, const MarkdownHighlighter &h)
{
    if (const std::optional<int> index = block_state::language_index(state))
        return QStringLiteral("code in ") + h.languages.value(*index, QStringLiteral("?"));
    return QString::number(state);
}

void compare_lines(const QTextDocument &doc, const MarkdownHighlighter &h, const Reference &ref)
{
    QCOMPARE(doc.blockCount(), ref.doc.blockCount());
    QTextBlock block = doc.begin();
    for (QTextBlock expected = ref.doc.begin(); expected.isValid(); expected = expected.next(), block = block.next()) {
        const QByteArray where = QByteArray::number(expected.blockNumber()) + ": " + expected.text().left(40).toUtf8();
        QVERIFY2(state_name(block.userState(), h) == state_name(expected.userState(), ref.highlighter), where);
        QVERIFY2(block.layout()->formats() == expected.layout()->formats(), where);
    }
}

} // namespace

class TestLoadHighlighter : public QObject {
    Q_OBJECT
private slots:
    void pieces_colour_as_the_highlighter_data();
    void pieces_colour_as_the_highlighter();
    void loaded_note_is_coloured_as_by_the_highlighter_data();
    void loaded_note_is_coloured_as_by_the_highlighter();
};

namespace {

void add_notes()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pieces_usable"); // every cut falls where the state before it is ordinary
    QTest::newRow("code, callouts and links, many pieces") << mixed_note(3000) << true;
    QTest::newRow("front matter first") << QStringLiteral("---\ntitulo: x\netiquetas: [a, b]\n---\n") + mixed_note(2000)
                                        << true;
    // A fence inside the front matter is YAML to the highlighter; the cuts take it for the opening
    // of a code block, and the fence after the front matter for its end, when it opens a block
    // that runs to the end of the note.
    QTest::newRow("fence inside the front matter")
        << QStringLiteral("---\nclave: 1\n```\n---\n```\n") + QStringLiteral("\ndentro del bloque\n").repeated(20000)
        << false;
    // A line longer than the highlighted length closes a block by its whole text.
    QTest::newRow("long lines in and out of code")
        << mixed_note(400) + QStringLiteral("```sh\n") + QString(6000, QLatin1Char('e')) + QStringLiteral("\n```")
               + QString(6000, QLatin1Char(' ')) + QStringLiteral("\n\n") + QString(7000, QLatin1Char('*'))
               + QStringLiteral("\n\n") + mixed_note(400)
        << true;
    QTest::newRow("no blank line to cut at") << QStringLiteral("línea **sin** blanco\n").repeated(20000) << true;
    // Longer than a piece may be without a blank line: left to the editor's highlighter whole.
    QTest::newRow("no blank line for longer than a piece")
        << QStringLiteral("línea **sin** blanco\n").repeated(30000) << false;
    QTest::newRow("ends without a line break") << mixed_note(900) + QStringLiteral("```js\nlet fin") << true;
}

} // namespace

void TestLoadHighlighter::pieces_colour_as_the_highlighter_data()
{
    add_notes();
}

void TestLoadHighlighter::pieces_colour_as_the_highlighter()
{
    QFETCH(QString, text);
    QFETCH(bool, pieces_usable);
    QTextDocument doc;
    MarkdownHighlighter target(&doc);
    target.set_theme(QStringLiteral("Dracula"));
    target.languages << QStringLiteral("rust"); // met in an earlier note: its states differ
    {
        const QSignalBlocker quiet(&doc);
        QTextCursor(&doc).insertText(text);
    }
    target.active_block = doc.begin();

    LoadHighlighter colours(text, target);
    if (text.size() > 512 * 1024 && text.contains(QLatin1String("\n\n")))
        QVERIFY(colours.piece_count() > 4);
    colours.wait_through(text.size());
    const int coloured = colours.apply(doc.begin(), 0, doc.blockCount(), target);
    QCOMPARE(coloured == doc.blockCount(), pieces_usable);
    if (coloured < doc.blockCount()) {
        // Declined before any work, or coloured up to the piece it cannot vouch for.
        QVERIFY(coloured > 0 || (colours.piece_count() == 0 && !colours.usable()));
        if (coloured == 0)
            target.rehighlight();
        else
            target.rehighlightBlock(doc.findBlockByNumber(coloured));
    }
    target.rehighlightBlock(doc.begin()); // the active line, as the editor does

    Reference ref;
    colour_alone(ref, text, QStringLiteral("Dracula"));
    compare_lines(doc, target, ref);
}

void TestLoadHighlighter::loaded_note_is_coloured_as_by_the_highlighter_data()
{
    add_notes();
}

void TestLoadHighlighter::loaded_note_is_coloured_as_by_the_highlighter()
{
    QFETCH(QString, text);
    Vault v;
    v.write("n.md", text.toUtf8());
    EditorArea area(v.fm());
    QSignalSpy loaded(&area, &EditorArea::note_loaded);
    QVERIFY(area.load_note("n.md", false, "n.md"));
    QVERIFY(loaded.wait(60000));
    QCOMPARE(area.text_editor->get_markdown_text(), text);

    Reference ref;
    colour_alone(ref, text, area.highlighter->current_theme);
    compare_lines(*area.text_editor->document(), *area.highlighter, ref);
}

QTEST_MAIN(TestLoadHighlighter)
#include "test_load_highlighter.moc"
