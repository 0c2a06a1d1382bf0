// Following links in the note editor: Ctrl+click and Ctrl+Shift+click on each kind of link, what a
// plain click does, and what the editor says about links it cannot follow.
#include "app/markdown/note_links.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/editors/note_editor.h"
#include "test_support.h"
#include "vault_fixture.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>

namespace {

// An editor on the note Notas/n.md of a small vault. Signals, web addresses and dialogs are all
// written to one list, so a test compares a single value and also sees that nothing else happened.
struct Fixture {
    vault_fixture::Vault vault;
    std::unique_ptr<NoteEditor> editor;
    QStringList opened; // what the editor asked for, as text
    // Keeps the opener that was set before. Members are initialised before the constructor's body,
    // so this copy is taken before the body replaces it.
    const std::function<bool(const QUrl &)> browser = NoteEditor::url_opener;

    Fixture()
    {
        vault.write("Notas/n.md", "");
        vault.write("Otros/Destino lejano.md", "# Destino lejano\n");
        vault.write("Otros/foto.png", "png");
        // A folder without a note of that name, for the link that points to a folder.
        vault.make_tree({"Notas/Sub/"});
        editor = std::make_unique<NoteEditor>(vault.fm());
        editor->highlighter = new MarkdownHighlighter(editor->document(), editor.get());
        // The slash at the end matters: without it, resolving a relative address would drop
        // "Notas" as if it were a file name.
        editor->document()->setBaseUrl(QUrl::fromLocalFile(vault.file("Notas") + "/"));
        // Relative to the vault's root, like the paths expected in the rows below. Notes that do
        // not exist yet are placed from here.
        editor->current_note_path = "Notas/n.md";
        // Without a heading the text ends in a bare "#", as in "open Otros/Destino lejano.md #".
        QObject::connect(editor.get(), &NoteEditor::note_link_activated, editor.get(),
                         [this](const QString &id, const QString &heading, bool new_tab) {
                             opened << QStringLiteral("open %1 #%2%3").arg(id, heading, new_tab ? " (tab)" : "");
                         });
        QObject::connect(editor.get(), &NoteEditor::missing_note_link_activated, editor.get(),
                         [this](const QString &id, bool new_tab) {
                             opened << QStringLiteral("missing %1%2").arg(id, new_tab ? " (tab)" : "");
                         });
        // The opener is shared by the whole class NoteEditor, so it stays in place until the
        // destructor puts the old one back.
        NoteEditor::url_opener = [this](const QUrl &url) {
            opened << "web " + url.toString();
            return true;
        };
        // Answers a dialog in the user's place and keeps its message, so a test does not wait for
        // somebody to close it.
        ModernDialog::set_test_responder([this](const DialogRequest &r) {
            opened << "alert " + r.message;
            return DialogAnswer::accept();
        });
        editor->resize(700, 500);
        editor->show();
    }
    // Both functions hold a pointer to this fixture and would outlive it; leaving them set would
    // make a later call use a destroyed object.
    ~Fixture()
    {
        NoteEditor::url_opener = browser;
        ModernDialog::set_test_responder({});
    }

    // Clicks the first line at a column, the cursor being elsewhere (the line's markers hidden).
    void click(int column, Qt::KeyboardModifiers modifiers)
    {
        QTextCursor elsewhere(editor->document());
        elsewhere.movePosition(QTextCursor::End);
        // Done before measuring: hiding the markers changes how the first line is laid out, so the
        // rectangle has to be taken afterwards.
        editor->setTextCursor(elsewhere);
        QTextCursor on(editor->document());
        on.setPosition(column);
        const QRect r = editor->cursorRect(on);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, modifiers, QPoint(r.left() + 1, r.center().y()));
    }
};

} // namespace

// Tests build their own vault and editor, so a link followed in one cannot show up in the list of
// another.
class TestEditorLinks : public QObject {
    Q_OBJECT
private slots:
    void ctrl_click_follows_links_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("click_on"); // the text clicked, its second character
        QTest::addColumn<bool>("new_tab");
        QTest::addColumn<QString>("expected");
        // A bare name is looked up in the whole vault: the note is in Otros, while the link stands
        // in a note in Notas.
        QTest::newRow("wiki by name") << "ver [[Destino lejano]]" << "Destino" << false << "open Otros/Destino lejano.md #";
        QTest::newRow("heading and alias, new tab") << "[[Destino lejano#Parte 2|ver]]" << "ver" << true
                                                    << "open Otros/Destino lejano.md #Parte 2 (tab)";
        // A markdown path starts at the note's folder and is percent-decoded: from Notas,
        // "../Otros/Destino%20lejano.md" becomes "Otros/Destino lejano.md".
        QTest::newRow("markdown path") << "[aquí](../Otros/Destino%20lejano.md)" << "aquí" << false
                                       << "open Otros/Destino lejano.md #";
        // Where a missing note would go depends on the link. A bare wiki name goes beside the
        // current note, a wiki path starts at the root, and a markdown path starts at the note's
        // folder; ".md" is added where it is absent.
        QTest::newRow("a missing note beside this one") << "[[Nueva idea]]" << "Nueva" << false
                                                         << "missing Notas/Nueva idea.md";
        QTest::newRow("a missing wiki path is from the root") << "[[Proyectos/Idea]]" << "Idea" << true
                                                               << "missing Proyectos/Idea.md (tab)";
        QTest::newRow("a missing markdown path is from the note") << "[t](sub/otra.md)" << "t" << false
                                                                   << "missing Notas/sub/otra.md";
        QTest::newRow("web address") << "[web](https://example.com/x?a=1)" << "web" << false
                                     << "web https://example.com/x?a=1";
        QTest::newRow("bare web address") << "en https://example.com/y" << "example" << false
                                          << "web https://example.com/y";
        QTest::newRow("another scheme") << "[mal](javascript:alert)" << "mal" << false
                                        << "alert No se puede abrir «javascript:alert»: apunta fuera de la bóveda, "
                                           "a una carpeta o a algo que no es una nota.";
        // From Notas, the first ".." reaches the vault's root and the second leaves it.
        QTest::newRow("out of the vault") << "[x](../../fuera.md)" << "x" << false
                                          << "alert No se puede abrir «../../fuera.md»: apunta fuera de la bóveda, "
                                             "a una carpeta o a algo que no es una nota.";
        QTest::newRow("a folder") << "[[Sub]]" << "Sub" << false
                                  << "alert No se puede abrir «Sub»: apunta fuera de la bóveda, a una carpeta o a "
                                     "algo que no es una nota.";
        // The file exists inside the vault, so it gets a message of its own, different from the
        // one for targets that are outside or folders.
        QTest::newRow("a file that is no note") << "[[foto.png]]" << "foto" << false
                                                << "alert No se puede abrir «foto.png»: un enlace solo abre notas (.md).";
    }

    void ctrl_click_follows_links()
    {
        QFETCH(QString, line);
        QFETCH(QString, click_on);
        QFETCH(bool, new_tab);
        QFETCH(QString, expected);
        Fixture f;
        f.editor->setPlainText(line + "\n\nfin");
        // One past the start of the word: in "ver [[Destino lejano]]" the word begins at column 6,
        // so the click goes to 7, away from the brackets.
        const int column = int(line.indexOf(click_on)) + 1;
        f.click(column, new_tab ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        // Compares the whole list, so a link followed twice or reported in two ways fails as well.
        QCOMPARE(f.opened, QStringList{expected});
        // The click followed the link; it left the cursor where it was.
        QCOMPARE(f.editor->textCursor().blockNumber(), 2);
    }

    void a_plain_click_only_places_the_cursor()
    {
        Fixture f;
        f.editor->setPlainText("[[Destino lejano]] y [w](https://example.com)\n\nfin");
        // Column 4 is inside the wiki link and column 22 is the "w" of the web link, so both kinds
        // are tried.
        f.click(4, Qt::NoModifier);
        f.click(22, Qt::NoModifier);
        QCOMPARE(f.opened, QStringList());
        // click() first puts the cursor at the end, in block 2; finding it in block 0 shows that
        // the clicks did move it.
        QCOMPARE(f.editor->textCursor().blockNumber(), 0);
    }

    void a_heading_of_this_note_scrolls_there()
    {
        Fixture f;
        QString text = "[[#Final]] y [[n#Final]]\n";
        for (int i = 0; i < 80; ++i)
            text += QString("línea %1\n").arg(i);
        text += "## Final\nfin";
        f.editor->setPlainText(text);
        // Column 3 is in "[[#Final]]" and column 16 in "[[n#Final]]", which names the open note
        // itself. Both must scroll within the editor.
        for (const int column : {3, 16}) {
            // Back to the top for the second link, so that the scroll checked below is not left
            // over from the first.
            f.editor->verticalScrollBar()->setValue(0);
            f.click(column, Qt::ControlModifier);
            QCOMPARE(f.editor->textCursor().block().text(), QString("## Final"));
            QVERIFY(f.editor->verticalScrollBar()->value() > 0);
        }
        // No signal was sent: a heading of the open note is reached without asking for the note to
        // be opened.
        QCOMPARE(f.opened, QStringList());
    }

    void the_link_under_the_mouse()
    {
        Fixture f;
        f.editor->setPlainText("texto [[Destino lejano]]\n\nfin");
        QTextCursor on(f.editor->document());
        // Position 9 is the second letter of "Destino", after "texto " and the two brackets;
        // position 2, used next, is in the plain text before the link.
        on.setPosition(9);
        const std::optional<NoteLink> link = f.editor->link_at(f.editor->cursorRect(on).center());
        QVERIFY(link.has_value());
        QCOMPARE(link->path, QString("Destino lejano"));
        on.setPosition(2);
        QVERIFY(!f.editor->link_at(f.editor->cursorRect(on).center()).has_value());
        // Far to the right of a line that ends with the link: not on it.
        on.setPosition(10);
        // The text position nearest to this point is the end of the line, where the link ends too.
        // Going by that alone would find the link, so the distance to the text has to count.
        QVERIFY(!f.editor->link_at(QPoint(f.editor->viewport()->width() - 5, f.editor->cursorRect(on).center().y()))
                     .has_value());
    }
};

TANDU_TEST_MAIN(TestEditorLinks)
#include "test_editor_links.moc"
