#pragma once

#include <QDateTime>
#include <QString>

// The names the export and backup commands propose and the extension rule they apply to what the
// user typed. Pure functions, so the rules can be checked without a window.

// A note's file name without its last extension ("a.b.md" -> "a.b"; ".hidden" stays).
QString note_file_stem(const QString &note_id);

// title + ".pdf" keeping only Unicode letters, decimal and other digits, the space, ".", "-" and "_",
// trimmed of spaces. A title with nothing left (only punctuation) gives "Nota.pdf" rather than the
// hidden file ".pdf".
QString default_pdf_name(const QString &title);

// "Notas_Exportadas_{count}.zip".
QString default_zip_name(int count);

// ".zip" for "zip", ".tar.gz" for anything else.
QString backup_extension(const QString &format);
// "Backup_Tandu_{yyyyMMdd_HHmmss}{ext}", the time as given (local time).
QString default_backup_name(const QString &format, const QDateTime &when);

// The path a save dialog returned, with `extension` appended unless it already ends in it
// (case-sensitive: "informe.PDF" becomes "informe.PDF.pdf"). `appended` says whether it was added;
// the save dialog has then not asked about replacing the final name.
struct SaveTarget {
    QString path;
    bool appended = false;
};
SaveTarget with_extension(const QString &path, const QString &extension);
