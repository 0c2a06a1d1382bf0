#pragma once

#include "app/exporters/common/resource_fetcher.h"
#include "app/exporters/pdf_exporter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class FileManager;

// What export_multiple did, so that the command can tell the user the truth.
struct MultiPDFResult {
    bool success = false;  // a ZIP file was written
    int exported = 0;      // PDFs in the ZIP
    QStringList skipped;   // note ids missing, unreadable or empty
    QStringList failed;    // note ids whose PDF could not be made
    explicit operator bool() const { return success; }
};

// Several notes, each to a PDF (PDFExporter), packed into one ZIP file. Runs on the caller's thread
// (the GUI thread blocks until the ZIP is written).
class MultiPDFExporter {
public:
    explicit MultiPDFExporter(FileManager *file_manager);

    FileManager *fm; // not owned
    PDFExporter single_exporter;
    // The folders images may come from: the vault's root unless set (the attachment folder added
    // by the export command).
    QStringList image_roots;
    // Called on the exporting thread after each note of the list, made or left out: notes done out
    // of the total, for a progress display.
    std::function<void(int done, int total)> progress;

    // note_list: (note id, title) pairs, in the order of export. Entries are the titles reduced to
    // letters, digits, spaces, ".", "-" and "_" (else "Nota_" and the note's file name) plus ".pdf",
    // "_1", "_2"... for repeated names, without folders, in the order made. Images are found by the
    // resolver given or else by the file store's resolver from each note's own folder
    // (resolve_export_image). A failing note prints "Error exporting PDF for note {id}: {e}" and is
    // left out. success is false, and nothing is written, when no note made a PDF. A failure to
    // make the temporary folder or to write the ZIP throws ExportError; the ZIP is written beside
    // the target and renamed into place, so an earlier file there survives a failure.
    MultiPDFResult export_multiple(const QList<std::pair<QString, QString>> &note_list, const QString &output_zip_path,
                                   const QString &theme_name = QStringLiteral("Light"),
                                   const ImageResolver &resolve_image_callback = {});

    // The entry name's stem for a note: see export_multiple.
    static QString safe_title(const QString &title, const QString &note_id);
};
