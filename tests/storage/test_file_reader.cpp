// The file store's reader thread: requests, answers on the GUI thread, order, failures, stopping.
#include "test_support.h"
#include "vault_fixture.h"

#include "app/storage/file_manager.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <stdexcept>

using test_support::DiagCapture;
using test_support::write_file;
using vault_fixture::make_tree;

namespace {

// Runs a FileManager on a temporary folder and checks what comes back from its reader thread. A
// read leaves the GUI thread as a read_requested signal, the worker reads the file on the loader
// thread, and _on_read_finished runs the callback back on the GUI thread. A test therefore sees an
// answer only while its event loop turns, which is what the QTRY macros do. Answer and recorder()
// carry the result of one callback back to the test.
struct Answer {
    bool called = false;
    std::optional<QString> content;
    bool on_gui_thread = false;
};

// The callback holds a reference, so the Answer has to stay alive until the reply has arrived.
FileManager::ReadCallback recorder(Answer &answer)
{
    return [&answer](const std::optional<QString> &content) {
        answer.called = true;
        answer.content = content;
        answer.on_gui_thread = QThread::currentThread() == qApp->thread();
    };
}

} // namespace

// Each test declares its temporary folder before its store, so the store and its thread are gone
// before the folder is removed.
class TestFileReader : public QObject {
    Q_OBJECT
private slots:
    void starts_its_thread_on_construction()
    {
        QTemporaryDir tmp;
        // The capture starts before the store because the line checked below is printed during
        // construction.
        DiagCapture capture;
        FileManager fm(tmp.path());
        QVERIFY(fm.loader_thread->isRunning());
        // The thread a QObject belongs to decides where its queued slots run, so this is what
        // keeps reads off the GUI thread.
        QCOMPARE(fm.loader_worker->thread(), fm.loader_thread);
        QCOMPARE(capture.lines().value(0), QString("DEBUG FileManager: Loader thread started."));
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // "<missing>": no file
        QTest::addColumn<bool>("has_value");
        QTest::addColumn<QString>("text");
        // Both "\r\n" and a lone "\r" become "\n": 14 bytes on disk give 13 characters of text.
        QTest::newRow("text") << QByteArray("# Hola\r\nmundo\r") << true << "# Hola\nmundo\n";
        // An empty file gives a value holding empty text, so a caller can tell it from a missing
        // note.
        QTest::newRow("empty note is empty text") << QByteArray() << true << "";
        QTest::newRow("missing note is no value") << QByteArray("<missing>") << false << "";
        // The byte 0xff cannot occur in UTF-8. The whole read gives no value instead of text with
        // replacement characters.
        QTest::newRow("invalid UTF-8 is no value") << QByteArray("a\xff\xfe") << false << "";
        QTest::newRow("non-ASCII") << QByteArray("ñandú €") << true << QString::fromUtf8("ñandú €");
    }

    void answers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, has_value);
        QFETCH(QString, text);
        QTemporaryDir tmp;
        if (bytes != "<missing>")
            write_file(tmp.path(), "n.md", bytes);
        FileManager fm(tmp.path());
        Answer answer;
        fm.read_note_async("n.md", recorder(answer));
        QVERIFY(!answer.called); // never synchronously
        QTRY_VERIFY(answer.called);
        QVERIFY(answer.on_gui_thread);
        QCOMPARE(answer.content.has_value(), has_value);
        if (has_value)
            QCOMPARE(*answer.content, text);
        // The request is no longer pending once answered, also when the answer is no value.
        QCOMPARE(fm.pending_reads(), 0);
    }

    void prints_what_it_does_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("line");
        // The size counts characters, not bytes: "ñandú" has 5 characters but takes 7 bytes in
        // UTF-8.
        QTest::newRow("read") << "n.md" << "DEBUG Worker: Read successful. Size 5. Emitting finished.";
        QTest::newRow("missing") << "none.md" << "DEBUG Worker: File not found <vault>/none.md";
        QTest::newRow("invalid UTF-8") << "bad.md" << "Error reading file async <vault>/bad.md: Invalid UTF-8 data";
        QTest::newRow("a folder") << "F.md" << "Error reading file async <vault>/F.md: Es una carpeta";
    }

    void prints_what_it_does()
    {
        QFETCH(QString, id);
        QFETCH(QString, line);
        QTemporaryDir tmp;
        write_file(tmp.path(), "n.md", "ñandú");
        // 0xc3 opens a two-byte sequence, and "(" is not a valid second byte.
        write_file(tmp.path(), "bad.md", "\xc3(");
        make_tree(tmp.path(), {"F.md/"});
        FileManager fm(tmp.path());
        QSignalSpy requests(&fm, &FileManager::read_requested);
        // Started after construction, so the line about the loader thread starting is not among
        // the three counted below.
        DiagCapture capture;
        Answer answer;
        fm.read_note_async(id, recorder(answer));
        QTRY_VERIFY(answer.called);
        QCOMPARE(answer.content.has_value(), id == "n.md");

        QCOMPARE(requests.size(), 1);
        // The caller never gets the request id from read_note_async; the signal's first argument
        // is where the test picks it up.
        const QString request_id = requests.at(0).at(0).toString();
        QCOMPARE(requests.at(0).at(1).toString(), tmp.path() + "/" + id);
        const QStringList lines = capture.lines();
        QCOMPARE(lines.size(), 3);
        QVERIFY2(QRegularExpression("^DEBUG Worker \\[Thread \\S+\\]: Received request " + request_id + " for "
                                    + QRegularExpression::escape(tmp.path() + "/" + id) + "$")
                     .match(lines[0])
                     .hasMatch(),
                 qPrintable(lines[0]));
        // The data rows cannot know the temporary folder, so its path is filled in here.
        QCOMPARE(lines[1], QString(line).replace("<vault>", tmp.path()));
        QVERIFY2(QRegularExpression("^DEBUG FileManager \\[Thread \\S+\\]: _on_read_finished for " + request_id
                                    + "\\. Is Main\\? true$")
                     .match(lines[2])
                     .hasMatch(),
                 qPrintable(lines[2]));
    }

    void request_ids_are_fresh_version_4_uuids()
    {
        QTemporaryDir tmp;
        FileManager fm(tmp.path());
        QSignalSpy requests(&fm, &FileManager::read_requested);
        int answered = 0;
        for (int i = 0; i < 3; ++i)
            fm.read_note_async("n.md", [&](const std::optional<QString> &) { ++answered; });
        QTRY_COMPARE(answered, 3);
        QSet<QString> ids;
        // The third group starts with the version digit 4, and the fourth with 8, 9, a or b, which
        // marks the UUID variant.
        const QRegularExpression uuid4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        for (const QList<QVariant> &args : requests) {
            QVERIFY2(uuid4.match(args.at(0).toString()).hasMatch(), qPrintable(args.at(0).toString()));
            ids.insert(args.at(0).toString());
        }
        QCOMPARE(ids.size(), 3);
    }

    void answers_in_request_order_each_to_its_own_callback()
    {
        QTemporaryDir tmp;
        QStringList ids;
        for (int i = 0; i < 20; ++i) {
            ids << QStringLiteral("n%1.md").arg(i);
            // The first notes are the largest, so a reader that did not keep the order would show it.
            write_file(tmp.path(), ids.last(), QByteArray((20 - i) * 20000, 'a' + char(i)));
        }
        FileManager fm(tmp.path());
        QStringList order;
        for (const QString &id : ids) {
            fm.read_note_async(id, [&order, id](const std::optional<QString> &content) {
                QVERIFY(content.has_value());
                // The number is cut back out of the id: "n12.md" gives 12, so 8 * 20000 = 160000
                // characters of "m" are expected. A failed check returns from the callback before
                // the id is added, and the wait below then times out.
                QCOMPARE(content->size(), (20 - id.mid(1).chopped(3).toInt()) * 20000);
                QCOMPARE(content->at(0), QChar('a' + id.mid(1).chopped(3).toInt()));
                order << id;
            });
        }
        QTRY_COMPARE(order.size(), ids.size());
        QCOMPARE(order, ids);
    }

    void a_throwing_callback_does_not_stop_the_reader()
    {
        QTemporaryDir tmp;
        write_file(tmp.path(), "a.md", "A");
        write_file(tmp.path(), "b.md", "B");
        FileManager fm(tmp.path());
        DiagCapture capture;
        fm.read_note_async("a.md", [](const std::optional<QString> &) { throw std::runtime_error("boom"); });
        // An int is not a std::exception and has no message, so it is reported as "unknown error".
        fm.read_note_async("a.md", [](const std::optional<QString> &) { throw 42; });
        Answer answer;
        // Answers come in request order, so this one arrives only after both throwing callbacks
        // have run.
        fm.read_note_async("b.md", recorder(answer));
        QTRY_VERIFY(answer.called);
        QCOMPARE(answer.content, std::optional<QString>("B"));
        QVERIFY(capture.lines().contains("DEBUG FileManager: Error in callback: boom"));
        QVERIFY(capture.lines().contains("DEBUG FileManager: Error in callback: unknown error"));
    }

    void an_empty_callback_is_allowed()
    {
        QTemporaryDir tmp;
        FileManager fm(tmp.path());
        fm.read_note_async("x.md", {});
        Answer answer;
        fm.read_note_async("x.md", recorder(answer));
        QTRY_VERIFY(answer.called);
        QCOMPARE(fm.pending_reads(), 0);
    }

    void an_unknown_answer_is_ignored()
    {
        QTemporaryDir tmp;
        FileManager fm(tmp.path());
        int calls = 0;
        fm.read_note_async("x.md", [&](const std::optional<QString> &) { ++calls; });
        // Called directly with an id that no request has: it must neither run the waiting callback
        // nor drop its entry.
        fm._on_read_finished("not-a-request", QString("text"));
        QCOMPARE(calls, 0);
        // The real answer cannot have been delivered yet, as the event loop has not run since the
        // request.
        QCOMPARE(fm.pending_reads(), 1);
        QTRY_COMPARE(calls, 1);
    }

    void cleanup_stops_the_thread_once()
    {
        QTemporaryDir tmp;
        FileManager fm(tmp.path());
        fm.cleanup();
        // Checked without waiting, so cleanup() may return only when the thread has ended.
        QVERIFY(fm.loader_thread->isFinished());
        fm.cleanup(); // on a stopped thread: nothing
        QVERIFY(fm.loader_thread->isFinished());
    }

    void discarding_the_store_with_reads_pending_is_safe()
    {
        QTemporaryDir tmp;
        // 4 MiB a read, so that work is likely still under way when the store is destroyed.
        write_file(tmp.path(), "big.md", QByteArray(4 << 20, 'x'));
        int calls = 0;
        // A QPointer turns null when its object is deleted, which shows that the thread object is
        // gone and not merely stopped.
        QPointer<QThread> thread;
        {
            FileManager fm(tmp.path());
            thread = fm.loader_thread;
            for (int i = 0; i < 5; ++i)
                fm.read_note_async("big.md", [&](const std::optional<QString> &) { ++calls; });
        } // the destructor stops and waits for the thread
        QVERIFY(thread.isNull());
        // Gives any answer still queued its chance to arrive before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0); // answers for a discarded store go nowhere
    }

    void a_deleted_later_store_stops_its_thread()
    {
        QTemporaryDir tmp;
        auto *fm = new FileManager(tmp.path());
        QPointer<QThread> thread = fm->loader_thread;
        QVERIFY(thread->isRunning());
        // The deletion happens only when events are processed, which the waiting check below does.
        fm->deleteLater();
        QTRY_VERIFY(thread.isNull());
    }
};

TANDU_TEST_MAIN(TestFileReader)
#include "test_file_reader.moc"
