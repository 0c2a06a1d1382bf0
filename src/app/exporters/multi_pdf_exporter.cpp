/*
 * Turns a list of notes into PDFs in a temporary folder, then packs the ones that succeeded into a
 * ZIP. Each note passes through name choice, reading, image resolver set-up and rendering, and its
 * id or target path ends up in one of three lists: skipped, failed or made. The archive is opened
 * only after the loop, and only if something was made. The temporary folder must outlive the
 * packing, since the ZIP entries are read from it.
 */
#include "app/exporters/multi_pdf_exporter.h"

#include "app/exporters/common/export_error.h"
#include "app/exporters/common/zip_writer.h"
#include "app/storage/file_manager.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

MultiPDFExporter::MultiPDFExporter(FileManager *file_manager) : fm(file_manager)
{
    // With a null file manager the roots stay empty, and export_multiple counts each note as
    // skipped.
    if (fm)
        image_roots << fm->root_path;
}

QString MultiPDFExporter::safe_title(const QString &title, const QString &note_id)
{
    QString kept;
    // Walks whole code points, not UTF-16 units, so a letter outside the basic plane is classified
    // as one character.
    for (char32_t c : title.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        const bool letter = category == QChar::Letter_Uppercase || category == QChar::Letter_Lowercase ||
                            category == QChar::Letter_Titlecase || category == QChar::Letter_Modifier ||
                            category == QChar::Letter_Other;
        // Decimal digits and the other digits (superscripts and the like).
        const bool digit = category == QChar::Number_DecimalDigit ||
                           (category == QChar::Number_Other && QChar::digitValue(c) >= 0);
        // Slashes, colons and combining marks fall out here: "Plan 1/2: a" becomes "Plan 12 a".
        if (letter || digit || c == U' ' || c == U'.' || c == U'-' || c == U'_')
            kept += QString::fromUcs4(&c, 1);
    }
    while (kept.startsWith(' '))
        kept.remove(0, 1);
    while (kept.endsWith(' '))
        kept.chop(1);
    // A title made only of dropped characters or spaces still needs a file name, so the last part
    // of the note's id supplies it.
    if (kept.isEmpty())
        kept = QStringLiteral("Nota_") + QFileInfo(note_id).fileName();
    return kept;
}

MultiPDFResult MultiPDFExporter::export_multiple(const QList<std::pair<QString, QString>> &note_list,
                                                 const QString &output_zip_path, const QString &theme_name,
                                                 const ImageResolver &resolve_image_callback)
{
    QTemporaryDir temp;
    if (!temp.isValid())
        throw ExportError(QStringLiteral("No se pudo crear la carpeta temporal: %1").arg(temp.errorString()));

    MultiPDFResult result;
    QStringList made;
    const int total = int(note_list.size());
    int done = 0;
    // Has to run once on each way through the loop, including the early continue, or the count
    // would stop short of the total.
    auto note_done = [&] {
        if (progress)
            progress(++done, total);
    };
    for (const auto &[note_id, title] : note_list) {
        const QString safe = safe_title(title, note_id);
        QString target = QDir(temp.path()).filePath(safe + QStringLiteral(".pdf"));
        // The files already in the folder serve as the record of used names: three notes titled
        // "A" give A.pdf, A_1.pdf and A_2.pdf. A skipped note creates no file and so uses up no
        // name.
        for (int counter = 1; QFileInfo::exists(target); ++counter)
            target = QDir(temp.path()).filePath(QStringLiteral("%1_%2.pdf").arg(safe).arg(counter));

        const std::optional<QString> text = fm ? fm->read_note(note_id) : std::nullopt;
        if (!text || text->isEmpty()) {
            result.skipped << note_id;
            note_done();
            continue;
        }
        // fm can't be null from here on, because a null one gave no text above.
        const QString note_dir = QFileInfo(fm->get_abs_path(note_id)).absolutePath();
        const ImageResolver resolver = resolve_image_callback
                                           ? resolve_image_callback
                                           : ImageResolver([store = fm, note_dir](const QString &path) {
                                                 return store->resolve_export_image(path, note_dir);
                                             });
        // Catching inside the loop confines a failure to its own note.
        try {
            single_exporter.export_to_pdf(title, *text, target, theme_name, resolver, note_dir, image_roots);
            made << target;
        } catch (const std::exception &e) {
            diag(QStringLiteral("Error exporting PDF for note %1: %2").arg(note_id, QString::fromUtf8(e.what())));
            result.failed << note_id;
        }
        note_done();
    }
    if (made.isEmpty())
        return result;

    ZipWriter zip(output_zip_path);
    for (const QString &path : made)
        zip.add_file(QFileInfo(path).fileName(), path);
    // The result is marked as a success only after this returns, so an exception leaves no result
    // claiming a ZIP.
    zip.commit();
    result.success = true;
    result.exported = int(made.size());
    return result;
}
