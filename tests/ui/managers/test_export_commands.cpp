// The export and backup commands end to end: a window on a small vault, the save dialog answered
// through its seam, the modern dialogs through their test responder, and what is written read back
// by the real readers (pdfinfo/pdftotext, unzip, bsdtar, python-docx).
#include "window_fixture.h"

#include "export_tools.h"

#include "app/models/note_item.h"
#include "app/models/note_tree_model.h"
#include "app/ui/dialogs/backup_dialog.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/dialogs/theme_settings_dialog.h"
#include "app/ui/managers/action_manager.h"
#include "app/ui/managers/export_names.h"
#include "app/ui/sidebar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QProgressDialog>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTreeView>

using namespace window_fixture;
using export_tools::docx_reading;
using export_tools::run;

namespace {

// The save dialog's seam: records what each dialog was asked and answers from a queue (an empty
// answer is a cancel).
struct SaveSeam {
    // One record per dialog opened. The strings are held by value, so a test can compare them long
    // after the command that opened the dialog has returned.
    struct Ask {
        QString caption, path, filter;
    };
    // In opening order. Its size doubles as a count of dialogs, which is how tests show that a
    // refused command never got as far as asking for a path.
    QList<Ask> asked;
    // Taken from the front, one per dialog. Once the queue has run out the chooser returns a null
    // string, so a test that queues nothing sees its save dialogs cancelled.
    QStringList answers;

    // The chooser captures this object's address, so the seam must stay where it is for as long as
    // the chooser is installed. Assigning a fresh SaveSeam to the same variable is fine, because
    // the address does not change.
    void install()
    {
        ActionManager::save_file_chooser = [this](QWidget *, const QString &caption, const QString &path,
                                                  const QString &filter) {
            // Recorded before the answer is chosen, so cancelled dialogs count as asked too.
            asked.append({caption, path, filter});
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
    }
};

// Answers every modern dialog: the format choice with `row`, confirmations with `confirm`, the rest
// accepted. `drive` may fill a custom dialog (the backup or theme dialog) before it is accepted.
void answer_dialogs(int row = 0, bool confirm = true, std::function<void(ModernDialog *)> drive = {})
{
    // Captured by value because the responder is called after this function has returned. Whatever
    // `drive` itself captures by reference must still be alive when the dialog appears.
    ModernDialog::set_test_responder([=](const DialogRequest &r) {
        if (r.kind == DialogKind::Selection)
            return DialogAnswer::accept_row(row);
        // Only confirmations can be turned down here. Failure and success messages fall through to
        // the accept at the end, so tests read them back with shown() instead.
        if (r.kind == DialogKind::Confirm)
            return confirm ? DialogAnswer::accept() : DialogAnswer::reject();
        // The default `drive` is an empty std::function, and calling one throws, hence the test
        // before the call.
        if (r.kind == DialogKind::Custom && drive)
            drive(r.dialog);
        return DialogAnswer::accept();
    });
}

// Gives "title: message" for each dialog of one kind, in the order shown. The tests also use it as
// their completion signal: a background job is taken as finished once its Info or Alert text turns
// up here, and an empty list proves that nothing of that kind was shown.
QStringList shown(DialogKind kind)
{
    QStringList out;
    for (const DialogRequest &r : ModernDialog::test_shown())
        if (r.kind == kind)
            out << r.title + ": " + r.message;
    return out;
}

// Returns the titles of the dialogs of whatever kind, so its size is the total number shown.
QStringList kinds_shown()
{
    QStringList out;
    for (const DialogRequest &r : ModernDialog::test_shown())
        out << r.title;
    return out;
}

// Replaces the tree's selection with the given ids. The export commands look at this selection:
// with two or more rows export_note_pdf makes a ZIP, whatever id it is passed. An unknown id fails
// the test but returns from this helper only.
void select_rows(MainWindow &w, const QStringList &ids)
{
    Sidebar *s = parts(w).sidebar();
    s->tree_view->selectionModel()->clearSelection();
    for (const QString &id : ids) {
        NoteItem *item = s->model->note_items.value(id);
        QVERIFY2(item, qPrintable(id));
        // The item belongs to the source model while the view shows the proxy, so the index has to
        // be mapped before it is selected. Select without Clear adds to the rows already chosen,
        // and the current index stays as it was, so the open note does not change.
        s->tree_view->selectionModel()->select(s->proxy_model->mapFromSource(item->index()),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Hidden dialogs are skipped, so a null result means that no progress box is on screen, not that
// none exists.
QProgressDialog *visible_progress(MainWindow &w)
{
    for (QProgressDialog *p : w.findChildren<QProgressDialog *>())
        if (p->isVisible())
            return p;
    return nullptr;
}

// QImage::save does not create folders, so the parent path is made first.
void write_png(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(path));
}

} // namespace

// Each test starts from a vault, seam and output folder prepared by init() and builds its own
// window as a local, which is gone before cleanup() runs. Functions ending in _data supply the
// rows for the test of the same name. Exports to PDF or ZIP and backups run as jobs, so their
// tests poll for the final message; the ODT and DOCX export is checked straight after the call.
class TestExportCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<Vault> vault;
    // One folder serves the whole run. init() empties it between tests, which is what lets a test
    // assert that the folder holds no files at all.
    QTemporaryDir out;
    SaveSeam seam;

    // The caller owns the window, so a test can also destroy it early to see what a pending job
    // does then.
    std::unique_ptr<MainWindow> open(const QString &first = "Plan.md")
    {
        auto w = open_window(vault->path());
        select(*w, first);
        return w;
    }

    QString out_path(const QString &name) const { return QDir(out.path()).filePath(name); }

private slots:
    // Windows come and go with every test. By default Qt quits when the last one closes, which
    // would disturb the tests that follow.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        // The new vault is built before the old one is released, so edits made by one test never
        // carry over to the next.
        vault = std::make_unique<Vault>();
        vault->write("Plan.md", "# Plan\n\nTexto del plan.\n");
        vault->write("Otra.md", "Otra nota con texto.\n");
        // An empty note produces no PDF, which gives the ZIP test a note to report as failed.
        vault->write("Vacia.md", "");
        vault->write("Tercera.md", "La tercera.\n");
        vault->write("Carpeta/Dentro.md", "Nota dentro de la carpeta.\n");
        vault->write("Carpeta2/Mas.md", "Más.\n");
        // Drops the questions and unused answers of the previous test. A leftover answer would
        // otherwise be handed to the first dialog of this one.
        seam = SaveSeam();
        seam.install();
        // Removes plain files at the top level only. A test that creates a subfolder here has to
        // remove it itself.
        for (const QString &f : QDir(out.path()).entryList(QDir::Files | QDir::NoDotAndDotDot))
            QFile::remove(out_path(f));
    }

    void cleanup()
    {
        // Goes back to no responder, so that no lambda holding references to a finished test's
        // locals can be called.
        ModernDialog::set_test_responder({});
        // Replaces the chooser that points into this object with one that captures nothing and
        // cancels.
        ActionManager::save_file_chooser = [](QWidget *, const QString &, const QString &, const QString &) {
            return QString();
        };
        // Settings outlive a window. Without this the "Light" stored by one theme test would still
        // be there for the next, which expects to start in "Dark".
        QSettings().clear();
    }

    // ---- names and the extension rule ---------------------------------------------------------

    void pdf_default_name_data()
    {
        // Characters unfit for a file name are dropped, not replaced, and the extension is added
        // to what is left.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("colon and question mark dropped") << "Plan: 2024-25?" << "Plan 2024-25.pdf";
        QTest::newRow("accents kept") << "Diseño café" << "Diseño café.pdf";
        QTest::newRow("other scripts kept") << "日本語ノート" << "日本語ノート.pdf";
        // Dots and underscores inside the title survive, so "v1.2" is not cut as if it were an
        // extension.
        QTest::newRow("superscript digit kept") << "x²_v1.2" << "x²_v1.2.pdf";
        // The C++ literal holds a single backslash. Slash, backslash and emoji go while the inner
        // space stays, so "a/b\c🙂 x" becomes "abc x".
        QTest::newRow("slashes and emoji dropped") << "a/b\\c🙂 x" << "abc x.pdf";
        // Both the two spaces and the opening question mark go, so the name starts at the Q.
        QTest::newRow("leading spaces trimmed") << "  ¿Qué?" << "Qué.pdf";
        // With every character dropped the name would be just ".pdf", so a fixed stem takes over.
        QTest::newRow("nothing left") << "???" << "Nota.pdf";
    }
    void pdf_default_name()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(default_pdf_name(title), name);
    }

    // The extension is compared whole and with case. When the typed path does not end in it, it is
    // added after whatever is there; nothing typed is removed or rewritten.
    void extension_rule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("appended");
        QTest::newRow("pdf typed") << "/t/informe.pdf" << ".pdf" << "/t/informe.pdf" << false;
        // ".PDF" does not count as ".pdf", so the result is informe.PDF.pdf.
        QTest::newRow("upper-case pdf") << "/t/informe.PDF" << ".pdf" << "/t/informe.PDF.pdf" << true;
        QTest::newRow("zip missing") << "/t/notas" << ".zip" << "/t/notas.zip" << true;
        QTest::newRow("odt missing") << "/t/doc" << ".odt" << "/t/doc.odt" << true;
        QTest::newRow("docx typed") << "/t/doc.docx" << ".docx" << "/t/doc.docx" << false;
        // ".tar" is only part of ".tar.gz", so the whole extension is added and the name becomes
        // b.tar.tar.gz.
        QTest::newRow("tar only") << "/t/b.tar" << ".tar.gz" << "/t/b.tar.tar.gz" << true;
        QTest::newRow("tar.gz typed") << "/t/b.tar.gz" << ".tar.gz" << "/t/b.tar.gz" << false;
    }
    void extension_rule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, extension);
        QFETCH(QString, path);
        QFETCH(bool, appended);
        const SaveTarget target = with_extension(typed, extension);
        QCOMPARE(target.path, path);
        // The flag tells a caller that the path is no longer the one the save dialog saw, so an
        // existing file there has to be asked about separately.
        QCOMPARE(target.appended, appended);
    }

    void other_default_names()
    {
        // A fixed moment makes the name predictable: 3 March 2025 at 14:05:09 gives
        // 20250303_140509, with single digits padded to two.
        const QDateTime when(QDate(2025, 3, 3), QTime(14, 5, 9));
        // The format word is not the extension: "tar" yields .tar.gz.
        QCOMPARE(default_backup_name("tar", when), QString("Backup_Tandu_20250303_140509.tar.gz"));
        QCOMPARE(default_backup_name("zip", when), QString("Backup_Tandu_20250303_140509.zip"));
        QCOMPARE(default_zip_name(3), QString("Notas_Exportadas_3.zip"));
        // The folder and the last suffix go, but earlier dots stay: "informe.v2.md" gives
        // "informe.v2".
        QCOMPARE(note_file_stem("Carpeta/informe.v2.md"), QString("informe.v2"));
        // Here the only dot is the first character, so cutting at it would leave an empty stem;
        // the whole name is kept.
        QCOMPARE(note_file_stem(".oculta"), QString(".oculta"));
    }

    // ---- one note to PDF ------------------------------------------------------------------------

    void single_pdf_from_the_menu()
    {
        // The name contains two characters that the default PDF name must lose, which ties the
        // name rule to the real command.
        vault->write("Plan: 2024-25?.md", "# Reunión\n\nPresupuesto del año.\n");
        auto w = open("Plan: 2024-25?.md");
        answer_dialogs();
        // Upper case on purpose: the extension rule adds ".pdf", so the file to look for is
        // informe.PDF.pdf.
        seam.answers << out_path("informe.PDF");

        parts(*w).action_manager()->act_export_pdf->trigger();
        // The PDF is made on its own thread behind a busy indicator.
        QProgressDialog *progress = visible_progress(*w);
        // Can be checked at once because no events have been processed since the trigger, so the
        // job's completion cannot have closed the box yet.
        QVERIFY(progress);
        QCOMPARE(progress->labelText(), QString("Exportando a PDF..."));
        // A maximum of 0 makes Qt show a moving busy bar without a percentage.
        QCOMPARE(progress->maximum(), 0);
        // Polling also runs the event loop, which the completion step needs in order to reach this
        // thread. The same wait is used after the other background jobs.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(DialogKind::Info).isEmpty(), 30000);

        QCOMPARE(seam.asked.size(), 1);
        QCOMPARE(seam.asked[0].caption, QString("Guardar PDF"));
        QCOMPARE(seam.asked[0].path, QDir::home().filePath("Plan 2024-25.pdf"));
        QCOMPARE(seam.asked[0].filter, QString("Archivos PDF (*.pdf)"));
        const QString pdf = out_path("informe.PDF.pdf");
        QCOMPARE(shown(DialogKind::Info), QStringList{"Éxito: Nota exportada correctamente a:\n" + pdf});
        QCOMPARE(export_tools::pdf_pages(pdf), 1);
        QVERIFY(export_tools::pdf_text(pdf).contains("Presupuesto del año."));
        QVERIFY(!visible_progress(*w));
        // Polled separately, because seeing the message does not by itself prove that the job has
        // been marked as finished.
        QTRY_VERIFY(!parts(*w).action_manager()->job_running());
    }

    void single_pdf_saves_unsaved_edits_first()
    {
        auto w = open();
        EditorArea *area = parts(*w).tabbed_editor()->get_current_editor();
        type_into(area, " recienescrito");
        // Guards the premise: if the text were already saved, the checks below would pass without
        // the export saving anything.
        QVERIFY(area->has_unsaved_changes());
        answer_dialogs();
        seam.answers << out_path("plan.pdf");

        // The sidebar's context menu asks through the window.
        w->on_sidebar_action("export_pdf", QString("Plan.md"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(DialogKind::Info).isEmpty(), 30000);

        // Read from disk, so this shows that the export really saved the note and did not just
        // print the editor's contents.
        QVERIFY(vault->read("Plan.md").contains("recienescrito"));
        QVERIFY(!area->has_unsaved_changes());
        QVERIFY(export_tools::pdf_text(out_path("plan.pdf")).contains("recienescrito"));
    }

    void single_selected_row_does_not_change_the_note()
    {
        auto w = open();
        // One selected row that differs from the id passed below. A single row must not override
        // that id; only a selection of several switches to the ZIP export.
        select_rows(*w, {"Otra.md"});
        answer_dialogs();
        seam.answers << out_path("dado.pdf");
        parts(*w).action_manager()->export_note_pdf("Plan.md");
        QTRY_VERIFY_WITH_TIMEOUT(!shown(DialogKind::Info).isEmpty(), 30000);
        // value(0) gives an empty record if no dialog was opened, so the comparison fails cleanly
        // where an index would be out of range.
        QCOMPARE(seam.asked.value(0).path, QDir::home().filePath("Plan.pdf"));
        const QString text = export_tools::pdf_text(out_path("dado.pdf"));
        QVERIFY(text.contains("Texto del plan."));
        QVERIFY(!text.contains("Otra nota"));
    }

    void single_pdf_of_a_note_that_cannot_be_read()
    {
        auto w = open();
        answer_dialogs();
        // A folder id and a null id are both turned away before any path is asked for, one alert
        // each, with no need to wait.
        parts(*w).action_manager()->export_note_pdf("Carpeta"); // a folder
        parts(*w).action_manager()->export_note_pdf(QString());
        QCOMPARE(shown(DialogKind::Alert),
                 QStringList({"Error: No se pudo recuperar la nota.", "Error: No se pudo recuperar la nota."}));
        QVERIFY(seam.asked.isEmpty());
    }

    void cancelling_a_save_dialog_writes_nothing()
    {
        auto w = open();
        answer_dialogs();
        // The four commands below cover a single PDF, a document, a backup and a ZIP, each
        // cancelled at its save dialog. Format and backup dialogs are still accepted by the
        // responder, otherwise the later commands would never reach theirs.
        parts(*w).action_manager()->export_note_pdf("Plan.md"); // no answer queued: cancelled
        parts(*w).action_manager()->export_note_doc("Plan.md");
        parts(*w).action_manager()->show_backup_dialog();
        // Two selected rows turn the next call into the ZIP export, although the command is the
        // same as the first.
        select_rows(*w, {"Plan.md", "Otra.md"});
        parts(*w).action_manager()->export_note_pdf("Plan.md");
        QCOMPARE(seam.asked.size(), 4);
        // A cancel is not a failure, so it must bring neither an alert nor a success message.
        QCOMPARE(shown(DialogKind::Alert), QStringList());
        QCOMPARE(shown(DialogKind::Info), QStringList());
        QVERIFY(!parts(*w).action_manager()->job_running());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
    }

    // ---- several notes to a ZIP -----------------------------------------------------------------

    void several_pdfs_report_the_true_count()
    {
        auto w = open();
        answer_dialogs();
        select_rows(*w, {"Plan.md", "Otra.md", "Vacia.md"});
        // Typed without an extension, so the archive ends up as lote.zip.
        seam.answers << out_path("lote");

        parts(*w).action_manager()->act_export_pdf->trigger();
        QProgressDialog *progress = visible_progress(*w);
        QVERIFY(progress);
        // Here the bar has a real range with one step per selected note. The empty note is counted
        // as well, since its failure is only found while the job runs.
        QCOMPARE(progress->findChild<QProgressBar *>()->maximum(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(DialogKind::Info).isEmpty(), 30000);

        QCOMPARE(seam.asked.size(), 1);
        QCOMPARE(seam.asked[0].caption, QString("Guardar Notas (ZIP)"));
        QCOMPARE(seam.asked[0].path, QDir::home().filePath("Notas_Exportadas_3.zip"));
        QCOMPARE(seam.asked[0].filter, QString("Archivos ZIP (*.zip)"));
        const QString zip = out_path("lote.zip");
        // The message names the failed note by its text in the tree, so the expectation is taken
        // from there instead of being built from the file name.
        const QString vacia_title = parts(*w).sidebar()->model->note_items.value("Vacia.md")->text();
        // Three notes were selected and one is empty, so the message must say 2 and not 3. The
        // suggested file name above still carries the 3, because it is chosen before the export.
        QCOMPARE(shown(DialogKind::Info),
                 QStringList{"Exportación Completada: Se exportaron 2 notas a:\n" + zip +
                             "\nNo se pudieron exportar: " + vacia_title});
        // -Z1 prints one entry per line. The final newline would yield an extra empty item, which
        // SkipEmptyParts removes.
        QStringList entries = run("unzip", {"-Z1", zip}).split('\n', Qt::SkipEmptyParts);
        entries.sort();
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries[0].endsWith(".pdf") && entries[1].endsWith(".pdf"));
        // Starts at a failing value, so the check cannot pass unless run() stores a real exit
        // code. The -t option makes unzip check the data of each entry, not just the list.
        int code = -1;
        run("unzip", {"-tq", zip}, &code);
        QCOMPARE(code, 0);
    }

    void several_pdfs_of_folders_only()
    {
        auto w = open();
        answer_dialogs();
        // The selection is large enough for the ZIP export but holds no note that could be turned
        // into a PDF.
        select_rows(*w, {"Carpeta", "Carpeta2"});
        seam.answers << out_path("carpetas.zip");
        parts(*w).action_manager()->act_export_pdf->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!shown(DialogKind::Alert).isEmpty(), 30000);
        QCOMPARE(shown(DialogKind::Alert), QStringList{"Error: No se pudo generar el archivo ZIP."});
        QVERIFY(!QFileInfo::exists(out_path("carpetas.zip")));
        // Wider than the check before it: no file may be left under another name either.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
    }

    void several_pdfs_save_open_edits_first()
    {
        auto w = open();
        EditorArea *area = parts(*w).tabbed_editor()->get_current_editor();
        type_into(area, " editadoahora");
        answer_dialogs();
        select_rows(*w, {"Plan.md", "Otra.md"});
        seam.answers << out_path("dos.zip");
        // The id is only one of the two selected notes; the selection decides that this becomes a
        // ZIP.
        parts(*w).action_manager()->export_note_pdf("Plan.md");
        QTRY_VERIFY_WITH_TIMEOUT(!shown(DialogKind::Info).isEmpty(), 30000);
        QVERIFY(vault->read("Plan.md").contains("editadoahora"));
        const QString unpacked = QDir(out.path()).filePath("x");
        // -o overwrites without asking, so unzip can never stop to wait for an answer.
        run("unzip", {"-q", "-o", out_path("dos.zip"), "-d", unpacked});
        QString all;
        // The texts are joined so that the test does not depend on how the entries are named or
        // ordered.
        for (const QString &f : QDir(unpacked).entryList(QDir::Files))
            all += export_tools::pdf_text(QDir(unpacked).filePath(f));
        QVERIFY(all.contains("editadoahora"));
        // Needed because init() deletes files but not folders.
        QDir(unpacked).removeRecursively();
    }

    void one_job_at_a_time()
    {
        auto w = open();
        answer_dialogs();
        select_rows(*w, {"Plan.md", "Otra.md"});
        seam.answers << out_path("primero.zip");
        parts(*w).action_manager()->export_note_pdf("Plan.md");
        // True as soon as the command returns, before any event is processed. That makes the
        // refusals below certain and not a matter of timing.
        QVERIFY(parts(*w).action_manager()->job_running());

        // Another export, a backup or a vault switch while it runs is refused with a message.
        parts(*w).action_manager()->show_backup_dialog();
        // Leaves a single-note export to try, so that path is shown to be refused too, not only
        // the ZIP one.
        parts(*w).sidebar()->tree_view->selectionModel()->clearSelection();
        parts(*w).action_manager()->export_note_pdf("Plan.md");
        QVERIFY(!w->switch_vault(out.path()));
        const QString busy = "Error: Ya hay una exportación o copia de seguridad en curso. Espera a que termine.";
        // In the order attempted: backup, PDF, vault switch. The first two share one text, while
        // the switch has its own.
        QCOMPARE(shown(DialogKind::Alert),
                 QStringList({busy, busy, "Error: Espera a que termine la exportación o copia de seguridad en curso."}));
        // Only the first export opened a save dialog, so a refusal comes before the user is asked
        // for a path.
        QCOMPARE(seam.asked.size(), 1);
        QCOMPARE(parts(*w).vault_path(), vault->path());

        // The refused attempts must not have disturbed the first job, which still finishes and
        // writes its archive.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(DialogKind::Info).isEmpty(), 30000);
        QVERIFY(QFileInfo(out_path("primero.zip")).size() > 0);
    }

    void quitting_waits_for_a_running_export()
    {
        auto w = open();
        answer_dialogs();
        select_rows(*w, {"Plan.md", "Otra.md", "Tercera.md"});
        seam.answers << out_path("al_salir.zip");
        parts(*w).action_manager()->export_note_pdf("Plan.md");
        QVERIFY(parts(*w).action_manager()->job_running());
        // What the window does when the application is about to quit; no event is processed here,
        // so the export can only be complete because the wait let it finish.
        parts(*w).action_manager()->wait_for_jobs();
        // All three entries are there, so waiting covers the whole batch and not just the note in
        // progress.
        QCOMPARE(run("unzip", {"-Z1", out_path("al_salir.zip")}).split('\n', Qt::SkipEmptyParts).size(), 3);
        // Closing the window with the completion still queued runs no step on a gone manager.
        w.reset();
        // Delivers anything still queued now that the window is gone. A completion step that still
        // ran would touch a destroyed manager or show a message, which the next check would catch.
        QCoreApplication::processEvents();
        QCOMPARE(shown(DialogKind::Info), QStringList());
    }

    // ---- the current note to ODT or DOCX ---------------------------------------------------------

    void document_export_data()
    {
        // The row is the position in the format list that the responder picks: 0 for ODT, 1 for
        // DOCX.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("filter");
        // This row leaves the extension to be added while the next one types it, so both sides of
        // the extension rule are used.
        QTest::newRow("odt") << 0 << "doc" << "doc.odt" << "Guardar .ODT" << "OpenDocument Text (*.odt)";
        QTest::newRow("docx") << 1 << "doc.docx" << "doc.docx" << "Guardar .DOCX" << "Microsoft Word (*.docx)";
    }
    void document_export()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, file);
        QFETCH(QString, caption);
        QFETCH(QString, filter);
        // Stored inside the vault at the relative path that the note's image link uses.
        write_png(vault->file("images/foto.png"));
        vault->write("Tabla.md", "# Compras\n\n| Producto | Precio |\n|---|---|\n| Queso | 3 |\n| Pan | 1 |\n\n"
                                 "![foto](images/foto.png)\n\nFin.\n");
        auto w = open("Tabla.md");
        EditorArea *area = parts(*w).tabbed_editor()->get_current_editor();
        type_into(area, " singuardar");
        answer_dialogs(row);
        seam.answers << out_path(typed);

        parts(*w).action_manager()->act_export_doc->trigger();

        // Flattens title, message and choices into one list, so a single comparison covers the
        // format dialog, the order of its options and the fact that it was shown once.
        const QStringList selections = [] {
            QStringList s;
            for (const DialogRequest &r : ModernDialog::test_shown())
                if (r.kind == DialogKind::Selection)
                    s << r.title << r.message << r.items;
            return s;
        }();
        QCOMPARE(selections, QStringList({"Exportar Documento", "Selecciona el formato:", "ODT (OpenDocument)", "DOCX (Word)"}));
        QCOMPARE(seam.asked.size(), 1);
        QCOMPARE(seam.asked[0].caption, caption);
        QCOMPARE(seam.asked[0].filter, filter);
        // The suggestion is the note's name plus the extension cut from the expected file:
        // "doc.odt" from its first dot is ".odt", giving Tabla.odt.
        QCOMPARE(seam.asked[0].path, QDir::home().filePath("Tabla" + file.mid(file.indexOf('.'))));
        const QString path = out_path(file);
        QCOMPARE(shown(DialogKind::Info), QStringList{"Éxito: Documento exportado correctamente a:\n" + path});
        // The edit is in the document though it is not saved yet.
        QVERIFY(area->has_unsaved_changes());

        if (file.endsWith(".odt")) {
            // An ODT is a ZIP whose text lives in content.xml; -p prints that entry to the output
            // without unpacking any files.
            const QString xml = run("unzip", {"-p", path, "content.xml"});
            QVERIFY(xml.contains("<table:table"));
            QVERIFY(xml.contains("Queso"));
            QVERIFY(xml.contains("singuardar"));
            // U+FFFC is the placeholder Qt puts in a text document where an inline object such as
            // an image sits. Finding it in the export would mean that the placeholder was written
            // out as text.
            QVERIFY(!xml.contains(QChar(0xFFFC)));
            // The image has to travel inside the package, not stay a link to the vault.
            QVERIFY(run("unzip", {"-Z1", path}).contains("Pictures/"));
        } else {
            int code = -1;
            const QString read = docx_reading(path, &code);
            QCOMPARE(code, 0);
            // The header cells may be read back with or without the asterisks; both forms are
            // accepted.
            QVERIFY2(read.contains("T *Producto | *Precio") || read.contains("T Producto | Precio"), qPrintable(read));
            QVERIFY2(read.contains("T Queso | 3"), qPrintable(read));
            QVERIFY(read.contains("singuardar"));
            QVERIFY(!read.contains(QChar(0xFFFC)));
            QVERIFY2(read.contains("pics 1"), qPrintable(read));
        }
    }

    void document_export_of_no_note_data()
    {
        QTest::addColumn<QString>("case_name");
        QTest::newRow("folder page") << "folder";
        QTest::newRow("undecodable file") << "binary";
        QTest::newRow("still loading") << "loading";
    }
    void document_export_of_no_note()
    {
        QFETCH(QString, case_name);
        // The length is given because the data contains a zero byte, at which a plain string
        // constructor would stop. The bytes are 3 + 5 letters + 1 = 9, and 0xff can never occur in
        // valid UTF-8.
        vault->write("Roto.md", QByteArray("\xff\xfe\x00texto\x80", 9));
        auto w = open();
        if (case_name == "folder") {
            w->on_sidebar_note_selected("Carpeta", true);
        } else if (case_name == "binary") {
            select(*w, "Roto.md");
            // Confirms that the note really ended up in the state this case is about; the loading
            // case below does the same.
            QVERIFY(parts(*w).tabbed_editor()->text_editor()->is_locked());
        } else {
            // Started and deliberately not waited for, so the export command meets an editor whose
            // text is not there yet.
            parts(*w).tabbed_editor()->load_note("Otra.md", false, "Otra.md");
            QVERIFY(parts(*w).tabbed_editor()->text_editor()->is_loading);
        }
        answer_dialogs();
        // An answer is queued although no dialog is expected: if one were opened after all, a file
        // would be written and the checks below would show it.
        seam.answers << out_path("nada.odt");
        parts(*w).action_manager()->export_note_doc(parts(*w).tabbed_editor()->current_note_id());
        QCOMPARE(shown(DialogKind::Info), QStringList());
        QCOMPARE(shown(DialogKind::Selection), QStringList());
        QCOMPARE(seam.asked.size(), 0);
        // Just the number of alerts is compared, as the three cases share this check.
        QCOMPARE(shown(DialogKind::Alert).size(), 1);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
        // Lets the load that was left running finish before the window is destroyed.
        wait_loaded(parts(*w).tabbed_editor()->get_current_editor());
    }

    // ---- the extension rule with a file already there --------------------------------------------

    void appended_extension_asks_before_replacing_data()
    {
        // Covers each command that may add an extension. The save dialog only saw the name as
        // typed, so it could not have warned about the file that would really be replaced.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<bool>("replace");
        QTest::newRow("pdf, no") << "pdf" << "x" << "x.pdf" << false;
        QTest::newRow("pdf, yes") << "pdf" << "x" << "x.pdf" << true;
        QTest::newRow("zip, no") << "zip" << "x" << "x.zip" << false;
        QTest::newRow("odt, no") << "odt" << "x" << "x.odt" << false;
        QTest::newRow("docx, yes") << "docx" << "x" << "x.docx" << true;
        QTest::newRow("backup zip, no") << "backup zip" << "Backup_2024" << "Backup_2024.zip" << false;
        QTest::newRow("backup tar, no") << "backup tar" << "Backup_2024" << "Backup_2024.tar.gz" << false;
        QTest::newRow("backup tar, yes") << "backup tar" << "Backup_2024" << "Backup_2024.tar.gz" << true;
    }
    void appended_extension_asks_before_replacing()
    {
        QFETCH(QString, command);
        QFETCH(QString, typed);
        QFETCH(QString, existing);
        QFETCH(bool, replace);
        // Known content, so that the end of the test can tell an untouched file from a replaced
        // one.
        test_support::write_file(out.path(), existing, "anterior");
        auto w = open();
        const bool tar = command == "backup tar";
        // Row 1 picks DOCX, and the other commands use or ignore row 0. The replace column answers
        // the confirmation. The callback sets the archive format when the dialog is the backup
        // one; the cast gives null for others.
        answer_dialogs(command == "docx" ? 1 : 0, replace, [tar](ModernDialog *d) {
            if (auto *b = qobject_cast<BackupDialog *>(d))
                b->format_combo->setCurrentIndex(tar ? 1 : 0);
        });
        seam.answers << out_path(typed);
        if (command == "pdf")
            parts(*w).action_manager()->export_note_pdf("Plan.md");
        else if (command == "zip") {
            // Two rows are what makes the same PDF command take the ZIP path.
            select_rows(*w, {"Plan.md", "Otra.md"});
            parts(*w).action_manager()->export_note_pdf("Plan.md");
        } else if (command == "odt" || command == "docx")
            parts(*w).action_manager()->export_note_doc("Plan.md");
        else
            parts(*w).action_manager()->show_backup_dialog();

        // Read without waiting, so the question has to come before any job is started.
        const QStringList confirms = shown(DialogKind::Confirm);
        QCOMPARE(confirms, QStringList{"Confirmar Reemplazo: Ya existe un archivo llamado «" + existing +
                                       "».\n¿Deseas reemplazarlo?"});
        // "No" comes first in the list, so the buttons are checked by order as well as by text.
        for (const DialogRequest &r : ModernDialog::test_shown())
            if (r.kind == DialogKind::Confirm)
                QCOMPARE(r.buttons, QStringList({"No", "Sí"}));
        // After a "No" nothing may have begun: no job, the old bytes intact, no message and no
        // second file beside it.
        if (!replace) {
            QVERIFY(!parts(*w).action_manager()->job_running());
            QCOMPARE(test_support::read_file(out_path(existing)), QByteArray("anterior"));
            QCOMPARE(shown(DialogKind::Info), QStringList());
            QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{existing});
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!shown(DialogKind::Info).isEmpty(), 30000);
        // Any change of content is enough here; other tests check that the formats themselves are
        // valid.
        QVERIFY(test_support::read_file(out_path(existing)) != QByteArray("anterior"));
    }

    void typed_name_with_extension_is_not_asked_again()
    {
        // Unlike in the test above, the existing file has exactly the typed name, so nothing is
        // appended and no second question is due.
        test_support::write_file(out.path(), "ya.pdf", "anterior");
        auto w = open();
        answer_dialogs();
        seam.answers << out_path("ya.pdf"); // the save dialog itself asked about this one
        parts(*w).action_manager()->export_note_pdf("Plan.md");
        QTRY_VERIFY_WITH_TIMEOUT(!shown(DialogKind::Info).isEmpty(), 30000);
        QCOMPARE(shown(DialogKind::Confirm), QStringList());
        // The old content was not a PDF, so finding one page proves that the file was replaced.
        QCOMPARE(export_tools::pdf_pages(out_path("ya.pdf")), 1);
    }

    // ---- a target that cannot be written -------------------------------------------------------

    void missing_target_folder_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        // These are prefixes of "title: message". Where one ends in ": " the reason for the
        // failure must follow; the document export has one fixed sentence instead.
        QTest::newRow("pdf") << "pdf" << "Error de Exportación: ";
        QTest::newRow("zip") << "zip" << "Error de Exportación Múltiple: ";
        QTest::newRow("odt") << "odt" << "Error: Ocurrió un error al exportar el documento.";
        QTest::newRow("backup") << "backup" << "Error en la Copia de Seguridad: ";
    }
    void missing_target_folder()
    {
        QFETCH(QString, command);
        QFETCH(QString, message);
        // Kept to show at the end that a failed export leaves the note itself as it was.
        const auto before = test_support::read_file(vault->file("Plan.md"));
        auto w = open();
        answer_dialogs();
        // Neither parent folder exists. The name also lacks an extension, so the failure occurs on
        // the path after the extension rule.
        seam.answers << QDir(out.path()).filePath("no/existe/salida");
        if (command == "pdf")
            parts(*w).action_manager()->export_note_pdf("Plan.md");
        else if (command == "zip") {
            select_rows(*w, {"Plan.md", "Otra.md"});
            parts(*w).action_manager()->export_note_pdf("Plan.md");
        } else if (command == "odt")
            parts(*w).action_manager()->export_note_doc("Plan.md");
        else
            parts(*w).action_manager()->show_backup_dialog();
        QTRY_VERIFY_WITH_TIMEOUT(!shown(DialogKind::Alert).isEmpty(), 30000);
        const QStringList alerts = shown(DialogKind::Alert);
        QCOMPARE(alerts.size(), 1);
        QVERIFY2(alerts[0].startsWith(message), qPrintable(alerts[0]));
        // A longer alert means that a reason follows the prefix. The message ending in a full stop
        // is complete already and is let through by the second condition.
        QVERIFY2(alerts[0].size() > message.size() || message.endsWith('.'), "the failure's text is shown");
        QCOMPARE(shown(DialogKind::Info), QStringList());
        // The missing folders must not be created as a side effect.
        QVERIFY(!QDir(out.path()).exists("no"));
        QCOMPARE(test_support::read_file(vault->file("Plan.md")), before);
        // A failure has to release the job as a success does, or later exports would be refused.
        QTRY_VERIFY(!parts(*w).action_manager()->job_running());
    }

    // ---- backup -------------------------------------------------------------------------------

    void backup_zip_and_tar_data()
    {
        QTest::addColumn<int>("format_row");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("old_windows"); // "Compatible con Windows antiguo" ticked
        QTest::newRow("zip") << 0 << "" << false;
        QTest::newRow("zip with password") << 0 << "clave secreta" << false;
        QTest::newRow("zip with password for old Windows") << 0 << "clave secreta" << true;
        QTest::newRow("tar") << 1 << "" << false;
    }
    void backup_zip_and_tar()
    {
        QFETCH(int, format_row);
        QFETCH(QString, password);
        QFETCH(bool, old_windows);
        auto w = open();
        // Capturing by reference is fine here, because the backup dialog is answered during the
        // trigger below while these locals are still alive.
        answer_dialogs(0, true, [&](ModernDialog *d) {
            auto *b = qobject_cast<BackupDialog *>(d);
            QVERIFY(b);
            b->format_combo->setCurrentIndex(format_row);
            b->password_input->setText(password);
            // The dialog has a second field for the password, and both get the same text.
            b->password_repeat_input->setText(password);
            b->zipcrypto_check->setChecked(old_windows);
        });
        seam.answers << out_path("respaldo");
        parts(*w).action_manager()->act_backup->trigger();
        QProgressDialog *progress = visible_progress(*w);
        QVERIFY(progress);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(DialogKind::Info).isEmpty(), 30000);

        const bool tar = format_row == 1;
        const QString ext = tar ? ".tar.gz" : ".zip";
        QCOMPARE(seam.asked.size(), 1);
        QCOMPARE(seam.asked[0].caption, QString("Guardar Copia de Seguridad"));
        QCOMPARE(seam.asked[0].filter, tar ? QString("Archivo TAR (*.tar.gz)") : QString("Archivo ZIP (*.zip)"));
        const QString name = QFileInfo(seam.asked[0].path).fileName();
        // The name carries the current time, so it is matched by its shape: eight digits, an
        // underscore and six more. The extension is escaped because its dots would otherwise match
        // any character.
        QVERIFY2(QRegularExpression("^Backup_Tandu_\\d{8}_\\d{6}" + QRegularExpression::escape(ext) + "$").match(name).hasMatch(),
                 qPrintable(name));
        QCOMPARE(QFileInfo(seam.asked[0].path).absolutePath(), QDir::homePath());

        const QString archive = out_path("respaldo" + ext);
        const QString message = shown(DialogKind::Info).value(0);
        // Only the start and the end are fixed here; the words between them are left open.
        QVERIFY2(message.startsWith("Copia de Seguridad Completada: Copia de seguridad") && message.endsWith(archive), qPrintable(message));
        int code = -1;
        // Each format is listed by its own reader, and the exit code shows that the reader could
        // open the archive.
        const QString listing = tar ? run("bsdtar", {"-tzf", archive}, &code) : run("unzip", {"-Z1", archive}, &code);
        QCOMPARE(code, 0);
        QVERIFY2(listing.contains("Plan.md") && listing.contains("Carpeta/Dentro.md"), qPrintable(listing));
        if (!password.isEmpty()) {
            // AES-256 unless the old-Windows box was ticked; 7-Zip says which, and opens only with the password.
            const QString seven = QStandardPaths::findExecutable("7zz").isEmpty() ? "7z" : "7zz";
            // 7-Zip takes the password attached to -p without a space. A wrong one has to fail,
            // otherwise the archive would not really be protected.
            run(seven, {"t", "-potra", archive}, &code);
            QVERIFY(code != 0);
            const QString details = run(seven, {"l", "-slt", "-p" + password, archive}, &code);
            QCOMPARE(code, 0);
            QVERIFY2(details.contains(old_windows ? "Method = ZipCrypto Deflate" : "Method = AES-256 Deflate"),
                     qPrintable(details));
            // The other method must not occur anywhere in the listing, so an archive that mixes
            // the two fails.
            QVERIFY(!details.contains(old_windows ? "AES-256" : "ZipCrypto"));
            run(seven, {"t", "-p" + password, archive}, &code);
            QCOMPARE(code, 0);
        }
        QVERIFY(!visible_progress(*w));
    }

    void backup_of_a_vanished_vault()
    {
        auto w = open();
        answer_dialogs();
        seam.answers << out_path("perdido.zip");
        // Removed after the window has opened it, so the command starts normally and fails when it
        // tries to read the vault.
        QVERIFY(QDir(vault->path()).removeRecursively());
        parts(*w).action_manager()->show_backup_dialog();
        QTRY_VERIFY_WITH_TIMEOUT(!shown(DialogKind::Alert).isEmpty(), 30000);
        QVERIFY(shown(DialogKind::Alert).value(0).startsWith("Error en la Copia de Seguridad: "));
        // A failed backup must not leave an archive that could be taken for a good one.
        QVERIFY(!QFileInfo::exists(out_path("perdido.zip")));
    }

    void cancelled_backup_shows_no_failure()
    {
        // 400 notes of 20,000 bytes make about 8 MB, so the job should still be at work when
        // Cancel is clicked. The letter cycles through the alphabet: note 0 is all "a", note 26 is
        // "a" again and note 399 is "j".
        for (int i = 0; i < 400; ++i)
            vault->write(QString("lote/n%1.md").arg(i), QByteArray(20000, 'a' + i % 26));
        auto w = open();
        answer_dialogs();
        seam.answers << out_path("cancelado.zip");
        parts(*w).action_manager()->show_backup_dialog();
        QProgressDialog *progress = visible_progress(*w);
        QVERIFY(progress);
        QPushButton *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QString("Cancelar"));
        cancel->click();
        // Waits on the job and not on a message, because a cancelled backup shows none.
        QTRY_VERIFY_WITH_TIMEOUT(!parts(*w).action_manager()->job_running(), 30000);
        QCOMPARE(shown(DialogKind::Alert), QStringList());
        QCOMPARE(shown(DialogKind::Info), QStringList());
        QCOMPARE(w->statusBar()->currentMessage(), QString("Copia de seguridad cancelada."));
        // Hidden files are included, so a temporary file whose name starts with a dot would be
        // noticed too.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // ---- theme dialog -------------------------------------------------------------------------

    void theme_dialog_changes_the_window_colours()
    {
        auto w = open();
        // Taken before the change so that the test can ask for a difference without fixing the
        // colours of either theme.
        const QColor before = QApplication::palette().color(QPalette::Window);
        answer_dialogs(0, true, [](ModernDialog *d) {
            auto *t = qobject_cast<ThemeSettingsDialog *>(d);
            QVERIFY(t);
            t->theme_combo->setCurrentText("Light");
        });
        parts(*w).action_manager()->act_theme->trigger();
        // One dialog only: accepting the theme applies it without a further question or message.
        QCOMPARE(kinds_shown().size(), 1);
        // The choice has to be stored for the next start as well as applied to the open window, so
        // the setting, the window's theme name and the palette are each checked.
        QCOMPARE(QSettings().value("theme").toString(), QString("Light"));
        QCOMPARE(w->current_theme_name, QString("Light"));
        QVERIFY(QApplication::palette().color(QPalette::Window) != before);
        QCOMPARE(w->statusBar()->currentMessage(), QString("Tema cambiado a Light"));
    }

    void theme_dialog_cancelled_changes_nothing()
    {
        auto w = open();
        // The entire sheet is kept, so even a partial change after the cancel would show.
        const QString sheet = qApp->styleSheet();
        // answer_dialogs() rejects nothing but confirmations, so a responder that rejects each
        // dialog is set directly.
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::reject(); });
        parts(*w).action_manager()->act_theme->trigger();
        QCOMPARE(w->current_theme_name, QString("Dark"));
        QCOMPARE(qApp->styleSheet(), sheet);
    }

    void invalid_stored_colour_never_reaches_a_stylesheet()
    {
        auto w = open();
        // The value starts like a colour, then closes the rule and opens a new one. If it were
        // pasted into a stylesheet as it is, the word "magenta" would appear there, which makes it
        // an easy marker to search for.
        QSettings().setValue("theme_custom_global_bg", "#fff; } QWidget { background: magenta");
        QSettings().setValue("theme_custom_sidebar_bg", "url(x)");
        QSettings().setValue("theme_custom_editor_bg", "#123; } * { color: magenta");
        // Created before the theme switch, so that the warning logged during it is captured.
        test_support::DiagCapture diag;
        // Switching the theme makes the window read the custom colours again, the moment at which
        // the bad values could get in.
        w->switch_theme("Dracula");
        QVERIFY(!qApp->styleSheet().contains("magenta"));
        QVERIFY(!parts(*w).sidebar()->tree_view->styleSheet().contains("url(x)"));
        QVERIFY(!parts(*w).tabbed_editor()->text_editor()->styleSheet().contains("magenta"));
        // The value is not just skipped in silence: the log names the setting, so a user can find
        // out why a colour has no effect.
        QVERIFY(diag.contains("WARNING: ignored invalid colour theme_custom_global_bg"));
    }
};

// The moc file included after this is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
TANDU_TEST_MAIN(TestExportCommands)
#include "test_export_commands.moc"
