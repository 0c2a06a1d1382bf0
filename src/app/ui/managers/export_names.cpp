/*
 * Turns note ids, titles, counts and times into proposed file names and completes a typed path. A
 * PDF name passes a filter character by character and then a trim, while a backup name takes its
 * ending from backup_extension, which callers can use for their filter too. The disk is not
 * consulted, so whether a result already exists is for the caller to check.
 */
#include "app/ui/managers/export_names.h"

#include <QFileInfo>

QString note_file_stem(const QString &note_id)
{
    const QString name = QFileInfo(note_id).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden name, not an extension.
    return dot > 0 ? name.left(dot) : name;
}

namespace {

bool kept_in_pdf_name(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
        return true;
    // "²" has the digit value 2 and stays; "½" has none and is dropped.
    case QChar::Number_Other:
        // Digits outside the decimal ones (superscripts, circled digits) have a digit value.
        return QChar::digitValue(c) >= 0;
    default:
        return c == U' ' || c == U'.' || c == U'-' || c == U'_';
    }
}

QString trim_spaces(QString text)
{
    // Only the space itself: the sanitised name holds no other white space.
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == u' ')
        ++start;
    qsizetype end = text.size();
    while (end > start && text.at(end - 1) == u' ')
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString default_pdf_name(const QString &title)
{
    QString kept;
    // Walks whole code points: as UTF-16, a letter beyond the first plane would be two surrogates,
    // neither counted as a letter. "¿Qué? 1/2" gives "Qué 12.pdf".
    for (char32_t c : (title + QStringLiteral(".pdf")).toUcs4())
        if (kept_in_pdf_name(c))
            kept += QString::fromUcs4(&c, 1);
    // The extension is already on, so a space before it stays: " Plan: " gives "Plan .pdf".
    kept = trim_spaces(kept);
    if (kept == QLatin1String(".pdf"))
        return QStringLiteral("Nota.pdf");
    return kept;
}

QString default_zip_name(int count)
{
    return QStringLiteral("Notas_Exportadas_%1.zip").arg(count);
}

QString backup_extension(const QString &format)
{
    return format == QLatin1String("zip") ? QStringLiteral(".zip") : QStringLiteral(".tar.gz");
}

QString default_backup_name(const QString &format, const QDateTime &when)
{
    return QStringLiteral("Backup_Tandu_%1%2").arg(when.toString(QStringLiteral("yyyyMMdd_HHmmss")), backup_extension(format));
}

SaveTarget with_extension(const QString &path, const QString &extension)
{
    if (path.endsWith(extension))
        return {path, false};
    return {path + extension, true};
}
