// What the editor area does with files it must not write or cannot edit: notes reached through a
// link out of the vault, read-only notes, images and other files chosen in the tree, notes too large
// to open, and saves that keep failing. Each case on the real file system of a small vault.
#include "app/storage/note_text.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/file_info_page.h"
#include "app/ui/notice_bar.h"
#include "dialog_recorder.h"
#include "editor_fixture.h"
#include "vault_fixture.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using vault_fixture::Vault;
using vault_fixture::make_link;

namespace {

using editor_fixture::load;

// Every way the user could change the text: keys, a formatting command, a paste.
void try_to_edit(EditorArea &area)
{
    area.text_editor->setFocus();
    area.text_editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(area.text_editor, "zq");
    QTest::keyClick(area.text_editor, Qt::Key_Backspace);
    area.text_editor->toggle_bold();
    area.text_editor->setReadOnly(true);
    area.text_editor->setReadOnly(false); // leaving read mode gives no way in
    QTest::keyClicks(area.text_editor, "zq");
}

QPushButton *notice_button(const NoticeBar *bar, const QString &text)
{
    for (QPushButton *b : bar->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisibleTo(bar))
            return b;
    return nullptr;
}

// Each file of the vault by size, modification time and inode: any write shows, and a file of
// a hundred megabytes need not be read to tell. config.json is left out (the area records there
// which note it showed).
QMap<QString, QString> file_states(const QString &root)
{
    QMap<QString, QString> states;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() == "config.json")
            continue;
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        states.insert(QDir(root).relativeFilePath(path), QStringLiteral("%1 %2.%3 %4")
                                                             .arg(st.st_size)
                                                             .arg(st.st_mtim.tv_sec)
                                                             .arg(st.st_mtim.tv_nsec)
                                                             .arg(st.st_ino));
    }
    return states;
}

} // namespace

// Catches what "Abrir con…" hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestEditorAreaSafety : public QObject {
    Q_OBJECT
private slots:
    void init() { ModernDialog::set_test_responder({}); }

    void a_note_linked_out_of_the_vault_opens_read_only_data()
    {
        QTest::addColumn<QString>("link");   // in the vault
        QTest::addColumn<QString>("target"); // "<outside>/..." for the folder beside the vault
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("bytes"); // of the outside file
        QTest::newRow("note linked to a file elsewhere") << "n.md" << "<outside>/real.md" << "n.md" << QByteArray("# Fuera\ntexto\n");
        QTest::newRow("note in a folder linked elsewhere") << "Fuera" << "<outside>" << "Fuera/real.md" << QByteArray("texto\n");
        // A stray U+FFFC makes the loaded text differ from the file: a plain area would write it back.
        QTest::newRow("a text the load would normalise") << "n.md" << "<outside>/real.md" << "n.md"
                                                          << QByteArray("antes \xef\xbf\xbc despu\xc3\xa9s\n");
    }

    void a_note_linked_out_of_the_vault_opens_read_only()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, id);
        QFETCH(QByteArray, bytes);
        QTemporaryDir outside;
        test_support::write_file(outside.path(), "real.md", bytes);
        Vault v;
        make_link(target.replace("<outside>", outside.path()), v.file(link));
        const auto before = vault_fixture::snapshot(outside.path());
        EditorArea area(v.fm());
        QVERIFY(load(area, id));

        // Shown as it is, with the reason, and readable.
        QCOMPARE(area.text_editor->toPlainText(), QString::fromUtf8(bytes).remove(QChar::ObjectReplacementCharacter));
        QCOMPARE(area.notice_bar->notice_text(EditorArea::outside_vault_notice),
                 QStringLiteral("Esta nota es un enlace a un archivo fuera de la bóveda; se abre solo para leer."));
        QVERIFY(area.notice_bar->isVisibleTo(&area));
        QVERIFY(!area.text_editor->is_locked()); // a note, not a locked page: it may be exported

        try_to_edit(area);
        QVERIFY(!area.text_editor->toPlainText().contains("zq"));
        QVERIFY(!area.has_unsaved_changes());
        QVERIFY(area.save_current_note(false).ok);
        QVERIFY(area.save_current_note(true).ok);
        QCOMPARE(vault_fixture::snapshot(outside.path()), before);

        // Another note in the same area is editable again, without the notice.
        v.write("dentro.md", "dentro");
        QVERIFY(load(area, "dentro.md"));
        QVERIFY(!area.notice_bar->has_notice(EditorArea::outside_vault_notice));
        QVERIFY(area.text_editor->accepts_edits());
    }

    void a_link_inside_the_vault_is_edited_through()
    {
        Vault v;
        v.write("Notas/real.md", "real");
        make_link("Notas/real.md", v.file("alias.md"));
        EditorArea area(v.fm());
        QVERIFY(load(area, "alias.md"));
        QVERIFY(area.notice_bar->keys().isEmpty());
        area.text_editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(area.text_editor, "!");
        QVERIFY(area.save_current_note(true).ok);
        QCOMPARE(v.read("Notas/real.md"), QByteArray("real!"));
        QVERIFY(QFileInfo(v.file("alias.md")).isSymLink());
    }

    void a_read_only_note_opens_protected()
    {
        // As root (as the tests run here) too: the missing write bits decide, not access().
        Vault v;
        v.write("ro.md", "fijo");
        QVERIFY(::chmod(QFile::encodeName(v.file("ro.md")).constData(), 0444) == 0);
        EditorArea area(v.fm());
        QVERIFY(load(area, "ro.md"));
        QCOMPARE(area.notice_bar->notice_text(EditorArea::read_only_notice), QStringLiteral("La nota es de solo lectura."));
        try_to_edit(area);
        QCOMPARE(area.text_editor->toPlainText(), QStringLiteral("fijo"));
        QVERIFY(area.save_current_note(false).ok);
        QCOMPARE(v.read("ro.md"), QByteArray("fijo"));
        QCOMPARE(vault_fixture::mode_of(v.file("ro.md")), 0444);
    }

    void a_note_made_read_only_while_open_keeps_the_edits_and_says_so()
    {
        Vault v;
        v.write("n.md", "texto");
        EditorArea area(v.fm());
        QVERIFY(load(area, "n.md"));
        area.text_editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(area.text_editor, " nuevo");
        QVERIFY(::chmod(QFile::encodeName(v.file("n.md")).constData(), 0444) == 0);
        const SaveResult saved = area.save_current_note(true);
        QVERIFY(!saved.ok);
        QVERIFY(area.notice_bar->notice_text(EditorArea::save_failed_notice).startsWith("La nota es de solo lectura."));
        QCOMPARE(v.read("n.md"), QByteArray("texto"));
        QVERIFY(area.has_unsaved_changes());
    }

    void a_failed_save_stays_noticed_until_a_save_succeeds()
    {
        Vault v;
        v.write("sub/n.md", "texto");
        EditorArea area(v.fm());
        QVERIFY(load(area, "sub/n.md"));
        area.text_editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(area.text_editor, " nuevo");
        // A limit on the size of files written, as a full disk would: the new text does not fit.
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the process
        rlimit old_limit {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        rlimit small = old_limit;
        small.rlim_cur = 8;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);

        const bool first = area.save_current_note(true).ok; // an autosave: silent, but not unnoticed
        const QString text = area.notice_bar->notice_text(EditorArea::save_failed_notice);
        // Still there after the event loop ran on and another attempt failed.
        QTest::qWait(50);
        const bool second = area.save_current_note(true).ok;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
        QVERIFY(!first);
        QVERIFY(!second);
        QVERIFY2(text.startsWith("No se pudo guardar la nota: "), qPrintable(text));
        QVERIFY(text.endsWith("Los cambios siguen en el editor, pero no en el disco."));
        QCOMPARE(area.notice_bar->keys(), QStringList{EditorArea::save_failed_notice});
        QCOMPARE(v.read("sub/n.md"), QByteArray("texto"));

        // "Reintentar" once the limit is gone: saved, and the notice goes.
        QPushButton *retry = notice_button(area.notice_bar, "Reintentar");
        QVERIFY(retry);
        retry->click();
        QCOMPARE(v.read("sub/n.md"), QByteArray("texto nuevo"));
        QTRY_VERIFY(!area.notice_bar->has_notice(EditorArea::save_failed_notice));
    }

    void files_that_are_no_note_show_a_page_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("kind"); // "image", "broken image", "binary", "other", "too large"
        QTest::newRow("image chosen in the tree") << "Adjuntos/foto.png" << "image";
        QTest::newRow("image that does not decode") << "rota.png" << "broken image";
        QTest::newRow("binary data named like a note") << "archivo.md" << "binary";
        QTest::newRow("another kind of file") << "datos.pdf" << "other";
        QTest::newRow("note over 100 MiB") << "enorme.md" << "too large";
    }

    void files_that_are_no_note_show_a_page()
    {
        QFETCH(QString, id);
        QFETCH(QString, kind);
        Vault v;
        if (kind == "image") {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QDir().mkpath(v.file("Adjuntos"));
            QVERIFY(image.save(v.file(id)));
        } else if (kind == "broken image") {
            v.write(id, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18));
        } else if (kind == "binary") {
            v.write(id, QByteArray("PK\x03\x04\0\0texto", 12));
        } else if (kind == "other") {
            v.write(id, "%PDF-1.7\n");
        } else {
            QFile big(v.file(id));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(note_text::max_note_size + 1)); // sparse: nothing to read really
        }
        v.fm(); // the store makes the vault's "images" folder: before the state is taken
        const auto before = file_states(v.dir.path());
        test_support::DiagCapture diag;
        EditorArea area(v.fm());
        QVERIFY(load(area, id));

        QVERIFY(area.file_page->isVisibleTo(&area));
        QVERIFY(!area.text_editor->isVisibleTo(&area));
        QVERIFY(area.text_editor->is_locked());
        QCOMPARE(area.file_page->file_path(), v.file(id));
        const qint64 size = QFileInfo(v.file(id)).size();
        QVERIFY(area.file_page->details_label->text().contains(FileInfoPage::size_text(size)));
        QVERIFY(area.file_page->open_button->isVisibleTo(&area));
        QCOMPARE(area.file_page->open_button->text(), QStringLiteral("Abrir con…"));
        if (kind == "image") {
            QTRY_VERIFY(area.file_page->showing_image());
            QVERIFY(!area.file_page->image_label->pixmap().isNull());
        } else if (kind == "broken image") {
            QTRY_COMPARE(area.file_page->heading_label->text(), QStringLiteral("No se puede mostrar la imagen"));
        } else {
            QCOMPARE(area.file_page->heading_label->text(), QStringLiteral("No es una nota"));
        }
        // Never read as a note (a note over the limit not even asked for), never written.
        if (kind != "binary")
            QVERIFY(!diag.contains("Async read finished for " + id));
        QVERIFY(!area.has_unsaved_changes());
        QVERIFY(area.save_current_note(false).ok);
        QCOMPARE(file_states(v.dir.path()), before);

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        area.file_page->open_button->click();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(v.file(id))});

        // A note afterwards brings the editor back.
        v.write("n.md", "nota");
        QVERIFY(load(area, "n.md"));
        QVERIFY(!area.file_page->isVisibleTo(&area));
        QVERIFY(area.text_editor->isVisibleTo(&area));
        QCOMPARE(area.text_editor->toPlainText(), QStringLiteral("nota"));
        QVERIFY(area.text_editor->accepts_edits());
    }

    void sizes_are_written_for_people_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(512) << "512 bytes";
        QTest::newRow("kilobytes") << qint64(1536) << "1,5 kB";
        QTest::newRow("the note limit") << note_text::max_note_size << "100,0 MB";
        QTest::newRow("gigabytes") << (qint64(2) << 30) << "2,0 GB";
    }

    void sizes_are_written_for_people()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(FileInfoPage::size_text(size), text);
    }
};

TANDU_TEST_MAIN(TestEditorAreaSafety)
#include "test_editor_area_safety.moc"
