// ActionManager: the commands that turn notes into files outside the vault (one note to PDF,
// several notes to a ZIP of PDFs, the current note to ODT or DOCX) and the vault backup.
#include "app/ui/managers/action_manager.h"

#include "app/exporters/common/export_error.h"
#include "app/exporters/note_exporter.h"
#include "app/storage/backup_runner.h"
#include "app/storage/file_manager.h"
#include "app/ui/dialogs/backup_dialog.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "app/ui/editor_area.h"
#include "app/ui/editors/note_editor.h"
#include "app/ui/managers/export_names.h"
#include "app/ui/managers/multi_pdf_export_worker.h"
#include "app/ui/managers/pdf_export_worker.h"
#include "app/ui/sidebar.h"
#include "app/ui/tabbed_editor_area.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTabWidget>

// A replaceable function, not a direct call: _ask_save_path goes through it, so assigning another
// callable answers in place of the dialog. It must return an empty string for a cancelled choice.
ActionManager::SaveFileChooser ActionManager::save_file_chooser =
    [](QWidget *parent, const QString &caption, const QString &path, const QString &filter) {
        return QFileDialog::getSaveFileName(parent, caption, path, filter);
    };

namespace {

const QString pdf_theme = QStringLiteral("Light"); // exports look the same whatever the window shows

// The absolute folder of the note's file, from which the exporters resolve the images the note
// names by relative path.
QString note_folder(FileManager *fm, const QString &note_id)
{
    return QFileInfo(fm->get_abs_path(note_id)).absolutePath();
}

} // namespace

// ---- shared steps ---------------------------------------------------------------------------

std::optional<QString> ActionManager::_ask_save_path(const QString &caption, const QString &default_name,
                                                     const QString &filter, const QString &extension)
{
    // An empty path means the dialog was cancelled and becomes nullopt, which callers take as a
    // silent end of the command. The default name is proposed in the home folder.
    const QString chosen = save_file_chooser(window, caption, QDir(QDir::homePath()).filePath(default_name), filter);
    if (chosen.isEmpty())
        return std::nullopt;
    // For example, "informe" typed for ".pdf" comes back as "informe.pdf" with appended set, and
    // is asked about below if that file exists; "informe.pdf" typed in full was already the
    // dialog's question.
    const SaveTarget target = with_extension(chosen, extension);
    // The dialog asked about replacing the name as typed, not the one with the extension added.
    if (target.appended && QFileInfo::exists(target.path)) {
        const bool replace = ModernConfirm::show(
            window, QStringLiteral("Confirmar Reemplazo"),
            QStringLiteral("Ya existe un archivo llamado «%1».\n¿Deseas reemplazarlo?").arg(QFileInfo(target.path).fileName()),
            QStringLiteral("Sí"), QStringLiteral("No"));
        // Declining ends the whole command; the save dialog is not opened again for another name.
        if (!replace)
            return std::nullopt;
    }
    return target.path;
}

// The pointers are set before a worker starts and cleared by its completion step, so a job can
// still count as running for a moment after its work has ended.
bool ActionManager::job_running() const
{
    return pdf_worker || multi_pdf_worker || backup_runner;
}

// True means the user has been told and the caller must return at once. One job at a time is a
// rule, because the jobs share the single _progress and _progress_bar.
bool ActionManager::_refuse_if_busy()
{
    if (!job_running())
        return false;
    ModernAlert::show(window, QStringLiteral("Error"),
                      QStringLiteral("Ya hay una exportación o copia de seguridad en curso. Espera a que termine."));
    return true;
}

// Blocks the calling thread until the work has ended. The completion steps are not run from here:
// they arrive as signals, so dialogs and messages are still to be dealt with afterwards.
void ActionManager::wait_for_jobs()
{
    if (pdf_worker)
        pdf_worker->wait();
    if (multi_pdf_worker)
        multi_pdf_worker->wait();
    if (backup_runner)
        backup_runner->wait();
}

// The order matters. A QThread object must not be destroyed while its thread runs, so the wait
// comes first; then the context goes, so no completion step can reach a worker or dialog deleted
// below. Deleting a null pointer does nothing, so jobs that never ran need no check.
void ActionManager::_release_jobs()
{
    wait_for_jobs();
    _jobs_context.reset(); // signals still queued for the completion steps go with it
    delete pdf_worker.data();
    delete multi_pdf_worker.data();
    delete backup_runner.data();
    delete _progress.data();
}

// Writes the unsaved edits of every tab that shows this note. The id is passed by reference and
// may come back changed, so callers must go on with the new value. A note open in no tab gives
// true; on false the failure has already been shown.
bool ActionManager::_save_before_export(QString &note_id)
{
    QTabWidget *tabs = tabbed_editor->tab_widget;
    for (int i = 0; i < tabs->count(); ++i) {
        auto *area = qobject_cast<EditorArea *>(tabs->widget(i));
        // Tabs that hold something other than an EditorArea give null from the cast and are passed
        // over.
        if (!area || area->current_note_id != note_id || !area->has_unsaved_changes())
            continue;
        const SaveResult result = area->save_current_note(false);
        if (!result.ok) {
            area->alert_save_failure(result);
            return false;
        }
        // Read back from the tab because the save may leave it under another id; the remaining
        // tabs are then compared with that one, and the caller reads the file by it.
        note_id = area->current_note_id;
    }
    return true;
}

// Opens the one dialog of the running job and records it in _progress. Whoever opens it must see
// that _close_progress runs on each way out, errors included.
QProgressDialog *ActionManager::_open_progress(const QString &title, const QString &label, bool cancellable)
{
    auto *progress = new QProgressDialog(label, cancellable ? QStringLiteral("Cancelar") : QString(), 0, 0, window);
    progress->setWindowTitle(title);
    progress->setWindowModality(Qt::WindowModal);
    // The completion step decides when the dialog goes, not a bar that has reached its maximum.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->setMinimumWidth(380);
    if (!cancellable)
        progress->setCancelButton(nullptr);
    // Our own bar, moved directly: QProgressDialog::setValue runs the event loop of a modal dialog,
    // and in there the job's end could close the dialog under the caller.
    auto *bar = new QProgressBar(progress);
    // A range of 0 to 0 shows a busy bar with no percentage; it stays so until _show_progress
    // brings a total.
    bar->setRange(0, 0);
    progress->setBar(bar);
    apply_progress_style(*progress);
    progress->show();
    _progress = progress;
    _progress_bar = bar;
    return progress;
}

// Does nothing once the dialog is gone, so a progress signal delivered late is harmless. A total
// of 0 leaves the bar in its busy state.
void ActionManager::_show_progress(int done, int total, const QString &label)
{
    if (!_progress || !_progress_bar)
        return;
    _progress_bar->setRange(0, total);
    _progress_bar->setValue(done);
    _progress->setLabelText(label);
}

// Can be called with no dialog open, which lets the error paths call it without knowing how far
// the job got. deleteLater leaves the dialog alive until control is back in the event loop.
void ActionManager::_close_progress()
{
    if (_progress) {
        _progress->close();
        _progress->deleteLater();
    }
    _progress = nullptr;
    _progress_bar = nullptr;
}

// ---- one note to PDF ------------------------------------------------------------------------

void ActionManager::export_note_pdf(const QString &requested_id)
{
    // Two or more notes selected in the sidebar take over the command and requested_id is ignored.
    // With none or one selected, requested_id decides. The busy check comes after this branch
    // because the ZIP export makes its own.
    const QList<QPair<QString, QString>> selection = sidebar->get_selected_notes();
    if (selection.size() > 1) {
        export_multiple_pdf(selection);
        return;
    }
    if (_refuse_if_busy())
        return;
    try {
        // A copy, since the save can change the id; the reading, the title and the folder below
        // all use the updated one.
        QString note_id = requested_id;
        // The PDF is made from the file: edits younger than the autosave go there first.
        if (!note_id.isEmpty() && !_save_before_export(note_id))
            return;
        // An empty id and a note that cannot be read both end as nullopt and share one alert. A
        // note with no text still has a value and is exported.
        const std::optional<QString> content =
            note_id.isEmpty() ? std::nullopt : file_manager->read_note(note_id);
        if (!content) {
            ModernAlert::show(window, QStringLiteral("Error"), QStringLiteral("No se pudo recuperar la nota."));
            return;
        }
        // An id such as "viajes/Plan 2.1.md" gives the title "Plan 2.1" and the proposed name
        // "Plan 2.1.pdf"; only the last extension is dropped.
        const QString title = note_file_stem(note_id);
        const std::optional<QString> path = _ask_save_path(QStringLiteral("Guardar PDF"), default_pdf_name(title),
                                                           QStringLiteral("Archivos PDF (*.pdf)"), QStringLiteral(".pdf"));
        if (!path)
            return;

        _open_progress(QStringLiteral("Exportar PDF"), QStringLiteral("Exportando a PDF..."), false);
        // The worker is given the text and not the id, so the note's folder has to be passed
        // beside it.
        auto *worker = new PDFExportWorker(title, *content, *path, pdf_theme, file_manager,
                                           note_folder(file_manager, note_id));
        // Set before start(), so another export or backup is refused from here on.
        pdf_worker = worker;
        // This finished carries the outcome and is declared by PDFExportWorker; QThread::finished
        // below is a different signal that marks the end of the thread. With _jobs_context as the
        // context, destroying that object cuts the connection.
        QObject::connect(worker, &PDFExportWorker::finished, _jobs_context.get(),
                         [this](bool success, const QString &text) { _on_pdf_export_finished(success, text); });
        // Released only once its thread has ended.
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start();
    } catch (const std::exception &e) {
        // The exception may come before or after the dialog was opened; closing covers both.
        _close_progress();
        ModernAlert::show(window, QStringLiteral("Error de Exportación"), QString::fromUtf8(e.what()));
    }
}

// text has two meanings: the path of the PDF on success, the reason on failure. The dialog is
// closed and the pointer cleared before the message, so the job no longer counts as running while
// the message is on screen.
void ActionManager::_on_pdf_export_finished(bool success, const QString &text)
{
    _close_progress();
    pdf_worker = nullptr; // deleted by its own end of thread
    if (success)
        ModernInfo::show(window, QStringLiteral("Éxito"), QStringLiteral("Nota exportada correctamente a:\n%1").arg(text));
    else
        ModernAlert::show(window, QStringLiteral("Error de Exportación"), text);
}

// ---- several notes to a ZIP of PDFs ---------------------------------------------------------

void ActionManager::export_multiple_pdf(const QList<QPair<QString, QString>> &selection)
{
    if (_refuse_if_busy())
        return;
    try {
        // All the notes are saved before the path is asked for, and one failed save gives up the
        // whole export. The loop variable is a copy because the save may replace its id; the title
        // stays as the selection gave it.
        QList<std::pair<QString, QString>> notes;
        for (QPair<QString, QString> entry : selection) {
            if (!_save_before_export(entry.first))
                return;
            notes.append({entry.first, entry.second});
        }
        // Three selected notes propose "Notas_Exportadas_3.zip".
        const std::optional<QString> path =
            _ask_save_path(QStringLiteral("Guardar Notas (ZIP)"), default_zip_name(int(selection.size())),
                           QStringLiteral("Archivos ZIP (*.zip)"), QStringLiteral(".zip"));
        if (!path)
            return;

        const auto label = [](int done, int total) {
            return QStringLiteral("Exportando notas a PDF...\n%1 de %2 notas").arg(done).arg(total);
        };
        _open_progress(QStringLiteral("Exportar PDF"), label(0, int(notes.size())), false);
        // The total is known already, so the bar starts at 0 of it and not as a busy bar.
        _show_progress(0, int(notes.size()), label(0, int(notes.size())));
        auto *worker = new MultiPDFExportWorker(notes, *path, pdf_theme, file_manager);
        multi_pdf_worker = worker;
        // The worker emits progress from its own thread; the context object has the lambda run on
        // the thread that object lives in, where the dialog may be touched.
        QObject::connect(worker, &MultiPDFExportWorker::progress, _jobs_context.get(),
                         [this, label](int done, int total) { _show_progress(done, total, label(done, total)); });
        // Here the end of the thread itself is the signal, since the outcome lies in the worker's
        // fields and is read when run() is over. The worker is therefore not set to delete itself;
        // the completion step releases it.
        QObject::connect(worker, &QThread::finished, _jobs_context.get(), [this] { _on_multi_pdf_export_finished(); });
        worker->start();
    } catch (const std::exception &e) {
        _close_progress();
        ModernAlert::show(window, QStringLiteral("Error de Exportación Múltiple"), QString::fromUtf8(e.what()));
    }
}

// Keeps a local pointer and clears the member first, so the job is over for job_running() before a
// message is shown.
void ActionManager::_on_multi_pdf_export_finished()
{
    MultiPDFExportWorker *worker = multi_pdf_worker;
    multi_pdf_worker = nullptr;
    _close_progress();
    if (!worker)
        return;
    worker->wait(); // the thread is ending; the object may go once it has
    // Copied out before the worker is released: the messages below can run an event loop, and the
    // worker may be deleted in it.
    const MultiPDFResult result = worker->result;
    const QString error = worker->error;
    const QString path = worker->path;
    QStringList missing_titles;
    // The result lists ids while the message shows titles. With ("a.md", "Compras") and ("b.md",
    // "Viaje") in note_list and "b.md" failed, the message names "Viaje". The break takes the
    // first title if an id is listed twice.
    for (const QString &id : result.skipped + result.failed) {
        for (const auto &[note_id, title] : worker->note_list)
            if (note_id == id) {
                missing_titles << title;
                break;
            }
    }
    worker->deleteLater();

    // Tested before result: when run() ended in an exception, the assignment to result never
    // happened and error holds the only explanation.
    if (!error.isEmpty()) {
        ModernAlert::show(window, QStringLiteral("Error de Exportación Múltiple"), error);
        return;
    }
    if (!result.success) {
        ModernAlert::show(window, QStringLiteral("Error"), QStringLiteral("No se pudo generar el archivo ZIP."));
        return;
    }
    // The count is what is in the ZIP, not what was selected: a note left out is named.
    QString message = QStringLiteral("Se exportaron %1 notas a:\n%2").arg(result.exported).arg(path);
    if (!missing_titles.isEmpty())
        message += QStringLiteral("\nNo se pudieron exportar: %1").arg(missing_titles.join(QStringLiteral(", ")));
    ModernInfo::show(window, QStringLiteral("Exportación Completada"), message);
}

// ---- the current note to ODT or DOCX --------------------------------------------------------

void ActionManager::export_note_doc(const QString &note_id)
{
    if (note_id.isEmpty())
        return;
    if (_refuse_if_busy())
        return;
    EditorArea *area = tabbed_editor->get_current_editor();
    // Only a note read as text and fully in the editor is exported: the folder page, the notice of
    // an unreadable file and a half-loaded note are not the note.
    if (!area || area->current_note_id.isEmpty() || area->text_editor->is_locked()) {
        ModernAlert::show(window, QStringLiteral("Error"),
                          QStringLiteral("Esta pestaña no muestra una nota que se pueda exportar."));
        return;
    }
    if (area->text_editor->is_loading) {
        ModernAlert::show(window, QStringLiteral("Error"),
                          QStringLiteral("La nota todavía se está cargando. Inténtalo de nuevo en un momento."));
        return;
    }

    // Closing the selection without a choice ends the command with nothing written.
    const auto [choice, chosen] = ModernSelection::get_item(window, QStringLiteral("Exportar Documento"),
                                                            QStringLiteral("Selecciona el formato:"),
                                                            {QStringLiteral("ODT (OpenDocument)"), QStringLiteral("DOCX (Word)")});
    if (!chosen || !choice)
        return;
    // The format is recognised by the label text: whatever does not contain "DOCX" is written as
    // ODT, so a reworded label has to keep that word.
    const bool docx = choice->contains(QLatin1String("DOCX"));
    const QString extension = docx ? QStringLiteral(".docx") : QStringLiteral(".odt");
    const QString filter = docx ? QStringLiteral("Microsoft Word (*.docx)") : QStringLiteral("OpenDocument Text (*.odt)");

    try {
        // The text as the save writes it (tables as their source, no image placeholders), with the
        // edits not yet saved.
        const QString text = area->text_editor->get_markdown_text();
        // The exporter's title and folder follow the tab's own id, so they belong to the text just
        // taken from that tab.
        const QString source_id = area->current_note_id;
        // For DOCX the caption reads "Guardar .DOCX"; a name typed as "Plan" comes back as
        // "Plan.docx".
        const std::optional<QString> path = _ask_save_path(QStringLiteral("Guardar ") + extension.toUpper(),
                                                           note_file_stem(note_id) + extension, filter, extension);
        if (!path)
            return;
        const QString folder = note_folder(file_manager, source_id);
        // Resolver and image roots come from the export_worker helpers and depend on the note's
        // folder and the file manager, so they are built anew for each export.
        const NoteExporter::Note note{note_file_stem(source_id), text, folder,
                                      export_worker::resolver_for(file_manager, folder),
                                      export_worker::image_roots_for(file_manager)};
        bool ok = true;
        // Two levels of catch: an ExportError gets the fixed sentence below, while another
        // standard exception passes to the outer handler and is shown with its own text. The
        // export runs inside this call, with no worker and no progress dialog.
        try {
            NoteExporter::export_note(docx ? NoteExporter::Format::Docx : NoteExporter::Format::Odt, note, *path);
        } catch (const ExportError &) {
            ok = false; // the reason is on standard output; the dialog keeps to its one sentence
        }
        if (ok)
            ModernInfo::show(window, QStringLiteral("Éxito"), QStringLiteral("Documento exportado correctamente a:\n%1").arg(*path));
        else
            ModernAlert::show(window, QStringLiteral("Error"), QStringLiteral("Ocurrió un error al exportar el documento."));
    } catch (const std::exception &e) {
        ModernAlert::show(window, QStringLiteral("Error"), QString::fromUtf8(e.what()));
    }
}

// ---- backup ---------------------------------------------------------------------------------

void ActionManager::show_backup_dialog()
{
    if (_refuse_if_busy())
        return;
    std::optional<QString> password;
    QString format;
    // Only a starting value; the accepted dialog replaces it.
    ZipEncryption encryption = ZipEncryption::aes256;
    {
        // The block ends the dialog's life before the save dialog opens; what is needed later is
        // copied to the variables outside.
        BackupDialog dialog(window);
        if (dialog.run_modal() != QDialog::Accepted)
            return;
        auto [chosen_format, typed] = dialog.get_data();
        format = chosen_format;
        encryption = dialog.zip_encryption();
        // A field left empty keeps password without a value, which is how the runner is told that
        // none was given.
        if (!typed.isEmpty())
            password = typed;
    }
    // The same ending serves the proposed name, the filter and the check on the typed path. For
    // "zip" the filter reads "Archivo ZIP (*.zip)"; other formats end in ".tar.gz".
    const QString extension = backup_extension(format);
    const std::optional<QString> path =
        _ask_save_path(QStringLiteral("Guardar Copia de Seguridad"), default_backup_name(format, QDateTime::currentDateTime()),
                       QStringLiteral("Archivo %1 (*%2)").arg(format.toUpper(), extension), extension);
    if (!path)
        return;

    QProgressDialog *progress =
        _open_progress(QStringLiteral("Crear Copia de Seguridad"), QStringLiteral("Preparando la copia de seguridad…"), true);
    // The password goes to the backup and nowhere else; the runner drops it once written.
    auto *runner = new BackupRunner(file_manager->root_path, *path, format, password, encryption);
    password.reset();
    backup_runner = runner;
    QObject::connect(runner, &BackupRunner::progress, _jobs_context.get(), [this](int done, int total) {
        _show_progress(done, total, QStringLiteral("Creando copia de seguridad…\n%1 de %2 archivos").arg(done).arg(total));
    });
    // The runner is the context, so the connection ends with it and the captured pointer is not
    // used afterwards. cancel() does not clear backup_runner: new jobs are refused until finished
    // has been handled.
    QObject::connect(progress, &QProgressDialog::canceled, runner, [this, runner] {
        if (_progress)
            _progress->setLabelText(QStringLiteral("Cancelando…"));
        runner->cancel();
    });
    QObject::connect(runner, &BackupRunner::finished, _jobs_context.get(),
                     [this](bool success, const QString &message) { _on_backup_finished(success, message); });
    runner->start();
}

void ActionManager::_on_backup_finished(bool success, const QString &message)
{
    // The member is cleared early so that a new job can start while a message is open; the local
    // pointer still reaches the runner to release it.
    BackupRunner *runner = backup_runner;
    backup_runner = nullptr;
    _close_progress();
    const bool cancelled = runner && runner->was_cancelled();
    if (runner)
        runner->deleteLater();
    // Success is tested first, so a backup that was completed is reported as such even when
    // was_cancelled() is true.
    if (success) {
        ModernInfo::show(window, QStringLiteral("Copia de Seguridad Completada"), message);
    } else if (cancelled) {
        // The user's own choice: nothing was written, which is what they asked for.
        _host.show_status(message, 3000);
    } else {
        ModernAlert::show(window, QStringLiteral("Error en la Copia de Seguridad"), message);
    }
}
