#pragma once

// Runs the real readers of what the exporters write (poppler-utils, pandoc, unzip, Debian's
// python3 with python-docx) and hands back their output. What is compared with a golden file is
// a reading built from the reader's document tree (docx_reading, pandoc_outline), not the text a
// reader prints, which changes with the reader's version.
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace export_tools {

inline QString run(const QString &program, const QStringList &args, int *exit_code = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exit_code)
        *exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What python-docx reads from a DOCX (tests/support/read_docx.py): a line per paragraph with its
// style, list level, bold runs and text; "T" lines per table row, "IMG" per picture, "PAGE".
inline QString docx_reading(const QString &docx, int *exit_code = nullptr)
{
    return run("/usr/bin/python3", {QStringLiteral(TANDU_SUPPORT_DIR "/read_docx.py"), docx}, exit_code);
}

// The outline of a document as pandoc reads it (tests/support/pandoc_outline.py); format as
// pandoc's -f ("odt", "docx").
inline QString pandoc_outline(const QString &format, const QString &document, int *exit_code = nullptr)
{
    return run("/usr/bin/python3", {QStringLiteral(TANDU_SUPPORT_DIR "/pandoc_outline.py"), format, document}, exit_code);
}

inline int pdf_pages(const QString &pdf)
{
    const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QString pdf_page_size(const QString &pdf)
{
    const auto m = QRegularExpression(R"(Page size:\s+([0-9.]+ x [0-9.]+ pts))").match(run("pdfinfo", {pdf}));
    return m.captured(1);
}

// Text of one page (1-based), or of all pages when page is 0.
inline QString pdf_text(const QString &pdf, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    args << "-layout" << pdf << "-";
    return run("pdftotext", args);
}

// Lines of pdfimages -list after its two header lines.
inline QStringList pdf_images(const QString &pdf)
{
    QStringList lines = run("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    return lines.mid(2);
}

inline QString simplified(const QString &text) { return QString(text).simplified(); }

// A word of a PDF page with its box in points from the page's top left (pdftotext -bbox).
struct PdfWord {
    QString text;
    QRectF box;
};

inline QList<PdfWord> pdf_words(const QString &pdf, int page)
{
    static const QRegularExpression word_re(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    const QString xhtml = run("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    QList<PdfWord> words;
    auto it = word_re.globalMatch(xhtml);
    while (it.hasNext()) {
        const auto m = it.next();
        QString text = m.captured(5);
        text.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&apos;", "'").replace("&amp;", "&");
        words.append({text, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                   QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// The box of the first word that reads `text`, or an empty rect.
inline QRectF word_box(const QList<PdfWord> &words, const QString &text)
{
    for (const PdfWord &w : words)
        if (w.text == text)
            return w.box;
    return {};
}

} // namespace export_tools
