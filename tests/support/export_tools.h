#pragma once

// Runs the real readers of what the exporters write (poppler-utils, pandoc, unzip, Debian's
// python3 with python-docx) and hands back their output. What is compared with a golden file is
// a reading built from the reader's document tree (docx_reading, pandoc_outline), not the text a
// reader prints, which changes with the reader's version.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <functional>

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

// qpdf's JSON view of a PDF (objects, pages, outlines).
inline QJsonObject pdf_json(const QString &pdf)
{
    return QJsonDocument::fromJson(run("qpdf", {"--json", pdf}).toUtf8()).object();
}

// The outline as "level title" lines, depth first.
inline QStringList pdf_outline(const QString &pdf)
{
    QStringList out;
    std::function<void(const QJsonArray &, int)> walk = [&](const QJsonArray &items, int depth) {
        for (const QJsonValue &item : items) {
            out << QString::number(depth) + " " + item.toObject().value("title").toString();
            walk(item.toObject().value("kids").toArray(), depth + 1);
        }
    };
    walk(pdf_json(pdf).value("outlines").toArray(), 1);
    return out;
}

// The link annotations: for each, "dest" (an internal jump) or the URI it opens.
struct PdfLink {
    bool internal = false;
    QString uri;
    int page_object = 0; // the page an internal link jumps to
};
inline QList<PdfLink> pdf_links(const QString &pdf)
{
    QList<PdfLink> links;
    const QJsonObject objects = pdf_json(pdf).value("qpdf").toArray().at(1).toObject();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject value = it.value().toObject().value("value").toObject();
        if (value.value("/Subtype").toString() != "/Link")
            continue;
        PdfLink link;
        if (value.contains("/Dest")) {
            link.internal = true;
            link.page_object = value.value("/Dest").toArray().at(0).toString().section(' ', 0, 0).toInt();
        } else {
            link.uri = value.value("/A").toObject().value("/URI").toString().mid(2); // "u:..."
        }
        links << link;
    }
    return links;
}

// How many glyphs the PDF's text draws as the missing-glyph box (glyph 0 of its font): Qt writes
// each glyph of Identity-H fonts as four hexadecimal digits shown with Tj.
inline int pdf_missing_glyphs(const QString &pdf, const QString &scratch_dir)
{
    const QString plain = scratch_dir + "/uncompressed.pdf";
    run("qpdf", {"--qdf", "--object-streams=disable", pdf, plain});
    QFile f(plain);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(f.readAll());
    static const QRegularExpression shown(R"(<([0-9A-Fa-f]+)>\s*Tj)");
    int missing = 0;
    auto it = shown.globalMatch(text);
    while (it.hasNext()) {
        const QString hex = it.next().captured(1);
        for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
            missing += hex.mid(i, 4) == "0000";
    }
    return missing;
}

} // namespace export_tools
