#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

// What a reader of the PDF moves around with, and what Qt's PDF writer leaves out: an outline
// (bookmarks) of the note's headings nested by level, and internal links (the table of contents,
// "#heading" links, footnote references and their back-links) that jump to their place in the
// document. Qt writes every link as a web address ("#fn-1" opens nothing); the paged layer records
// where each heading and anchor landed, and apply_to() adds an incremental update to the finished
// file: the outline, the catalogue pointing at it, and the internal links rewritten as jumps.
class PdfNavigation {
public:
    struct Place {
        int page = 0; // 0-based
        qreal y = 0;  // CSS pixels from the page's top edge
    };
    struct Heading {
        int level = 1;
        QString title;
        Place place;
    };

    std::vector<Heading> headings;   // in document order
    QHash<QString, Place> anchors;   // anchor name (a heading's id, "fn-1", "fnref-1") -> place

    // The PDF with the update appended; the file as it was when it is not one Qt wrote as
    // expected (no classic cross-reference table), with a WARNING line. page_height: in CSS pixels.
    QByteArray apply_to(const QByteArray &pdf, qreal page_height) const;
};
