#pragma once

#include "app/exporters/pdf/css_rules.h"
#include "app/exporters/pdf/list_markers.h"
#include "app/exporters/pdf/page_breaker.h"
#include "app/exporters/pdf/pdf_navigation.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class ExportImages;
class QPainter;
class QPaintDevice;
class QTextDocument;
class QObject;

// The paged layer of the PDF export. Qt lays the document out as one long column of the text
// area's width; this layer carries out what Qt's CSS subset leaves aside, reading it from the same
// stylesheet: the page box (@page size and margins, page background, the bottom-centre footer with
// its page counters), borders, padding and rounded corners of code blocks, the left rule of block
// quotes, the title's bottom rule, collapsed table borders and cell padding, images drawn from the
// export's own decoded copies with rounded corners, lines holding an image kept to the image's
// height (Qt would scale them by the line-height), and the page breaks (break-inside: avoid for
// code, quotes, tables and images, break-after: avoid for headings). Text is drawn by Qt, so it
// stays real, selectable text in the PDF.
//
// Usage: construct after setHtml, collect the images for text_area(), then layout() once, then
// paint() each page. Works on any thread (it uses no pixmaps).
class PagedLayout {
public:
    PagedLayout(QTextDocument &doc, const QString &stylesheet, const ExportImages &images);
    ~PagedLayout();

    QSizeF page_size() const { return _page_size; } // CSS pixels
    QSizeF text_area() const;

    // Adjusts the document's formats, lays it out for `device` (fonts measured as they are drawn)
    // and chooses the pages.
    void layout(QPaintDevice *device);

    int page_count() const { return int(_pages.size()); }
    const std::vector<PageSlice> &pages() const { return _pages; }

    // Paints page `index` (0-based); the painter's unit must be the CSS pixel.
    void paint(QPainter &painter, int index) const;

    // Where the headings (the title heading left out) and the anchors landed, for the PDF's
    // outline and internal links; after layout().
    PdfNavigation navigation() const;

    // "Página 2 de 5", from the footer box's content.
    QString footer_text(int page_number, int page_count) const;

private:
    struct Decoration {
        enum Kind { Box, Bar, Rule } kind;
        QRectF rect;
        QColor fill;
        QColor border;
        qreal border_width = 0;
        qreal radius = 0;
    };
    void _read_page_box();
    void _adjust_formats();
    void _adjust_tables();
    void _space_image_lines(QPaintDevice *device);
    void _shrink_wide_tables();
    void _collect_units();
    // Draws the column [top, bottom) with its top at page_y on the page.
    void _paint_range(QPainter &painter, qreal top, qreal bottom, qreal page_y, bool close_tables) const;

    QTextDocument &_doc;
    CssRules _css;
    const ExportImages &_images;
    std::unique_ptr<QObject> _image_handler;

    QSizeF _page_size;
    qreal _margin_top = 0, _margin_right = 0, _margin_bottom = 0, _margin_left = 0;
    QColor _background;
    QColor _text;
    QStringList _footer_parts; // literal texts and the markers "\x01page", "\x01pages"
    QFont _footer_font;
    QColor _footer_color;

    qreal _length_scale = 1; // Qt's factor for lengths in pixels on the layout's device

    std::vector<BreakUnit> _units;
    std::vector<Decoration> _decorations;
    struct TableBreak {
        qreal y, left, right, width;
        QColor color;
    };
    std::vector<TableBreak> _table_breaks;
    std::vector<PageSlice> _pages;
    ListMarkers _list_markers;
};
