// The session of a vault's window coming back at the next start: the tabs in their order with the
// current one, each tab's cursor and scroll, the sidebar width and the text size, recorded in this
// machine's settings, never in the vault's config.json.
#include "window_fixture.h"

#include "app/storage/app_settings.h"
#include "app/storage/config_manager.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/editors/markdown_highlighter.h"
#include "app/ui/sidebar.h"

#include <QAbstractTextDocumentLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTextBlock>

using namespace window_fixture;

namespace {

QStringList tab_ids(MainWindow &w)
{
    QStringList ids;
    QTabWidget *tabs = parts(w).tabbed_editor()->tab_widget;
    for (int i = 0; i < tabs->count(); ++i)
        ids << qobject_cast<EditorArea *>(tabs->widget(i))->_tab_note_id;
    return ids;
}

EditorArea *area_at(MainWindow &w, int index)
{
    return qobject_cast<EditorArea *>(parts(w).tabbed_editor()->tab_widget->widget(index));
}

void put_cursor(EditorArea *area, int position)
{
    QTextCursor c = area->text_editor->textCursor();
    c.setPosition(position);
    area->text_editor->setTextCursor(c);
}

// The line at the top of the view (the first one whose text shows): what the scroll is, whatever
// the width.
int top_line(EditorArea *area)
{
    const NoteEditor *editor = area->text_editor;
    const qreal y = editor->verticalScrollBar()->value();
    for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next()) {
        const QRectF r = editor->document()->documentLayout()->blockBoundingRect(b);
        if (r.bottom() > y + 0.5)
            return b.blockNumber();
    }
    return -1;
}

QByteArray long_note(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "Línea " + QByteArray::number(i) + " de una nota larga\n";
    return text;
}

// Closes the window as the user does (no tray: it really closes).
void close_window(std::unique_ptr<MainWindow> &w)
{
    QVERIFY(w->close());
    w.reset();
}

// Shows a tab and waits until its view is in place.
void show_tab(MainWindow &w, int index)
{
    parts(w).tabbed_editor()->tab_widget->setCurrentIndex(index);
    QVERIFY(wait_loaded(area_at(w, index)));
    QTest::qWait(50);
}

} // namespace

class TestMainWindowSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        MainWindow::tray_available = [] { return false; };
    }

    void tabs_come_back_with_their_cursors_and_scroll()
    {
        Vault v;
        v.write("a.md", long_note(600));
        v.write("b.md", "segunda nota");
        v.write("Sub/c.md", long_note(300));
        int top_a = 0;
        {
            auto w = open_window(v.path());
            select(*w, "a.md");
            open_in_new_tab(*w, "b.md");
            open_in_new_tab(*w, "Sub/c.md");
            w->on_open_in_new_tab("Sub", true, QString());
            show_tab(*w, 0);
            put_cursor(area_at(*w, 0), 9000);
            area_at(*w, 0)->text_editor->verticalScrollBar()->setValue(4000);
            QTest::qWait(0);
            top_a = top_line(area_at(*w, 0));
            show_tab(*w, 2);
            put_cursor(area_at(*w, 2), 2500);
            show_tab(*w, 1);
            put_cursor(area_at(*w, 1), 7);
            parts(*w).splitter()->setSizes({230, 970});
            close_window(w);
        }
        QVERIFY(top_a > 0);

        auto w = open_window(v.path());
        QCOMPARE(tab_ids(*w), QStringList({"a.md", "b.md", "Sub/c.md", "Sub"}));
        QCOMPARE(parts(*w).tabbed_editor()->tab_widget->currentIndex(), 1);
        QCOMPARE(area_at(*w, 1)->text_editor->textCursor().position(), 7);
        // The keyboard is in the current note: typing lands at its restored cursor.
        QCOMPARE(w->focusWidget(), area_at(*w, 1)->text_editor);
        QCOMPARE(parts(*w).splitter()->sizes().first(), 230);
        QVERIFY(area_at(*w, 3)->current_note_id.isEmpty()); // the folder page, as a folder page
        show_tab(*w, 0);
        QCOMPARE(area_at(*w, 0)->text_editor->textCursor().position(), 9000);
        QTRY_COMPARE(top_line(area_at(*w, 0)), top_a);
        show_tab(*w, 2);
        QCOMPARE(area_at(*w, 2)->text_editor->textCursor().position(), 2500);

        // Closed again untouched, the view is the same at the next start: it does not creep.
        close_window(w);
        w = open_window(v.path());
        show_tab(*w, 0);
        QTRY_COMPARE(top_line(area_at(*w, 0)), top_a);

        // None of it went into the vault's own file, which other machines share.
        const QJsonObject config = QJsonDocument::fromJson(v.read("config.json")).object();
        for (const QString &key : config.keys())
            QVERIFY2(key == "last_opened_note" || key.startsWith("window_") || key.startsWith("theme"), qPrintable(key));
    }

    // What is gone since the last close is left out; the current tab falls to the one before it.
    void tabs_that_are_gone_are_left_out_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("current");
        QTest::newRow("one beside the current") << QStringList{"a.md"} << QStringList{"b.md", "c.md"} << "c.md";
        QTest::newRow("the current") << QStringList{"c.md"} << QStringList{"a.md", "b.md"} << "b.md";
        QTest::newRow("the first and the current") << QStringList{"a.md", "c.md"} << QStringList{"b.md"} << "b.md";
        // With nothing left the window opens the way it does without a session: one note.
        QTest::newRow("all of them") << QStringList{"a.md", "b.md", "c.md"} << QStringList{"z.md"} << "z.md";
    }

    void tabs_that_are_gone_are_left_out()
    {
        QFETCH(QStringList, removed);
        QFETCH(QStringList, tabs);
        QFETCH(QString, current);
        Vault v;
        for (const QString id : {"a.md", "b.md", "c.md", "z.md"})
            v.write(id, id.toUtf8());
        {
            auto w = open_window(v.path());
            select(*w, "a.md");
            open_in_new_tab(*w, "b.md");
            open_in_new_tab(*w, "c.md");
            close_window(w);
        }
        for (const QString &id : removed)
            QVERIFY(QFile::remove(v.file(id)));
        auto w = open_window(v.path());
        QCOMPARE(tab_ids(*w), tabs);
        QCOMPARE(parts(*w).tabbed_editor()->current_note_id(), current);
        QVERIFY(!parts(*w).tabbed_editor()->text_editor()->is_loading);
    }

    // A session recorded for the vault (by hand, an older copy) that names something outside it
    // opens nothing there.
    void tabs_outside_the_vault_never_open()
    {
        Vault v, other;
        v.write("a.md", "A");
        other.write("secret.md", "S");
        const QString outside = QDir(v.path()).relativeFilePath(other.file("secret.md"));
        QVERIFY(outside.startsWith("../"));
        app_settings::vault_session.write(v.path(), {{{outside, false, 0, 0}, {"a.md", false, 0, 0}, {"..", true, 0, 0}}, 0, 0});
        auto w = open_window(v.path());
        QCOMPARE(tab_ids(*w), QStringList({"a.md"}));
    }

    void each_vault_has_its_own_session()
    {
        Vault first, second;
        first.write("a.md", "A");
        first.write("b.md", "B");
        second.write("x.md", "X");
        second.write("y.md", "Y");
        {
            auto w = open_window(first.path());
            select(*w, "a.md");
            open_in_new_tab(*w, "b.md");
            close_window(w);
        }
        {
            auto w = open_window(second.path());
            select(*w, "y.md");
            close_window(w);
        }
        auto w = open_window(first.path());
        QCOMPARE(tab_ids(*w), QStringList({"a.md", "b.md"}));
        // A switch to the other vault brings its session, not this one's.
        QVERIFY(w->switch_vault(second.path()));
        QTRY_COMPARE(parts(*w).tabbed_editor()->current_note_id(), QString("y.md"));
    }

    // A draft's folder is thrown away: nothing is recorded for it.
    void a_draft_records_no_session()
    {
        Vault v;
        v.write("a.md", "A");
        auto w = open_window(v.path(), true, true);
        select(*w, "a.md");
        // Closing a draft asks whether to keep it as a vault: not this time.
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::reject(); });
        close_window(w);
        ModernDialog::set_test_responder({});
        QVERIFY(!app_settings::vault_session.read(v.path()));
    }

    // The text size is one for the whole application: a zoom in one tab sizes every tab, headings
    // stay above the body at any size, and the next start begins at it.
    void text_zoom_is_application_wide_and_comes_back()
    {
        Vault v;
        v.write("a.md", "# Título\ntexto");
        v.write("b.md", "## Otro\ntexto");
        const int start = app_settings::text_font_size.read();
        auto w = open_window(v.path());
        EditorArea *a = select(*w, "a.md");
        EditorArea *b = open_in_new_tab(*w, "b.md");
        b->text_editor->setFocus();
        QTRY_VERIFY(b->text_editor->hasFocus());
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(b->text_editor, Qt::Key_Plus, Qt::ControlModifier);
        const int zoomed = start + 20;
        QCOMPARE(b->text_editor->current_font_size, zoomed);
        QCOMPARE(a->text_editor->current_font_size, zoomed);
        QCOMPARE(a->text_editor->font().pointSize(), zoomed);
        QCOMPARE(app_settings::text_font_size.read(), zoomed);
        for (EditorArea *area : {a, b}) {
            const QTextBlock heading = area->text_editor->document()->firstBlock();
            const QTextLayout *layout = heading.layout();
            QVERIFY(!layout->formats().isEmpty());
            QVERIFY2(layout->formats().first().format.fontPointSize() > zoomed,
                     qPrintable(QString::number(layout->formats().first().format.fontPointSize())));
        }
        close_window(w);

        auto again = open_window(v.path());
        QCOMPARE(parts(*again).tabbed_editor()->text_editor()->current_font_size, zoomed);
        app_settings::text_font_size.write(start);
    }
};

TANDU_TEST_MAIN(TestMainWindowSession)
#include "test_main_window_session.moc"
