/*
 * Amends a finished PDF by appending an incremental update, leaving its original bytes untouched:
 * links to anchors inside the document become jumps, and the headings become an outline. PdfFile
 * first reads the cross-reference table and trailer, which give the byte offsets used to pull out
 * the catalog, the page tree and the annotations. Replaced and new objects then collect in one
 * buffer while a map records where each will sit in the final file. The new cross-reference table
 * is built from that map, so it has to come after the last object. If the structure can't be read,
 * the input comes back as it was, with a diagnostic.
 */
#include "app/exporters/pdf/pdf_navigation.h"

#include "app/utils/diagnostics.h"

#include <QMap>
#include <algorithm>
#include <QRegularExpression>
#include <QUrl>
#include <optional>

namespace {

// A CSS pixel is 1/96 inch and a PDF unit 1/72 inch, so 1000 pixels become 750 points.
constexpr qreal kPointsPerPixel = 72.0 / 96.0;
// A jump lands a little above its target, so that the heading's first line shows whole.
constexpr qreal kLandingAbovePx = 6.0;

// The objects of a PDF with a classic cross-reference table, as Qt writes them.
struct PdfFile {
    QMap<int, qsizetype> offsets; // object number -> offset of "N 0 obj"
    // Object numbers stay below this value, so it is also the first number free for a new object.
    int size = 0;                 // the trailer's /Size
    int root = 0;
    int info = 0;
    // Offset of the table read here; the update's trailer names it as /Prev.
    qsizetype xref = 0;

    // Follows the file from its end: startxref gives the table's offset, the table gives the
    // objects, and the trailer gives the root. Gives nullopt when one of these steps fails, so a
    // returned PdfFile has a positive size and root.
    static std::optional<PdfFile> read(const QByteArray &pdf)
    {
        PdfFile file;
        // An updated PDF holds one startxref per update, and the last one is in force.
        const qsizetype start = pdf.lastIndexOf("startxref");
        if (start < 0)
            return std::nullopt;
        bool ok = false;
        // Skips the 9 characters of "startxref" and keeps the first line after it, which drops the
        // %%EOF that follows.
        file.xref = pdf.mid(start + 9, 32).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        // A cross-reference stream begins with an object header instead of "xref", so such a file
        // is turned down here.
        if (!ok || file.xref <= 0 || file.xref >= pdf.size() || !pdf.mid(file.xref).startsWith("xref"))
            return std::nullopt;
        qsizetype at = file.xref + 4;
        // Skips blanks and line ends before the line, so empty lines are passed over and either
        // newline style works. It leaves `at` on the line's end.
        auto next_line = [&]() -> QByteArray {
            while (at < pdf.size() && (pdf[at] == '\n' || pdf[at] == '\r' || pdf[at] == ' '))
                ++at;
            qsizetype end = at;
            while (end < pdf.size() && pdf[end] != '\n' && pdf[end] != '\r')
                ++end;
            const QByteArray line = pdf.mid(at, end - at);
            at = end;
            return line;
        };
        while (at < pdf.size()) {
            const QByteArray line = next_line().trimmed();
            if (line.startsWith("trailer"))
                break;
            // A subsection header such as "0 12" gives the first object number and the count of
            // entries that follow.
            const QList<QByteArray> head = line.split(' ');
            if (head.size() != 2)
                return std::nullopt;
            const int first = head[0].toInt();
            const int count = head[1].toInt();
            for (int i = 0; i < count; ++i) {
                const QList<QByteArray> entry = next_line().trimmed().split(' ');
                if (entry.size() < 3)
                    return std::nullopt;
                // Free entries, marked "f", have no object behind them and are left out.
                if (entry[2] == "n")
                    file.offsets.insert(first + i, entry[0].toLongLong());
            }
        }
        const QByteArray trailer = pdf.mid(at, pdf.indexOf("startxref", at) - at);
        static const QRegularExpression size_re(R"(/Size\s+(\d+))"), root_re(R"(/Root\s+(\d+)\s+0\s+R)"),
            info_re(R"(/Info\s+(\d+)\s+0\s+R)");
        const QString t = QString::fromLatin1(trailer);
        file.size = size_re.match(t).captured(1).toInt();
        file.root = root_re.match(t).captured(1).toInt();
        file.info = info_re.match(t).captured(1).toInt();
        // A missing key captures an empty string, which converts to 0. /Info is optional, so its 0
        // is accepted and means there is none.
        if (file.size <= 0 || file.root <= 0)
            return std::nullopt;
        return file;
    }

    // The text between "N 0 obj" and "endobj".
    QByteArray object(const QByteArray &pdf, int number) const
    {
        const auto it = offsets.constFind(number);
        if (it == offsets.constEnd())
            return {};
        // The offset points at the header "N 0 obj", so the first "obj" found is the header's own,
        // and the body starts 3 characters later.
        const qsizetype begin = pdf.indexOf("obj", *it);
        const qsizetype end = pdf.indexOf("endobj", begin);
        if (begin < 0 || end < 0)
            return {};
        return pdf.mid(begin + 3, end - begin - 3).trimmed();
    }
};

// A PDF literal string "(...)" starting at `at`, unescaped.
QByteArray literal_string(const QByteArray &text, qsizetype at)
{
    QByteArray out;
    // Nesting level of unescaped parentheses. The outer pair is dropped and inner pairs are kept:
    // "(a(b)c)" gives "a(b)c". Escaped ones are consumed before the count, so "(a\)b)" gives
    // "a)b".
    int depth = 0;
    for (qsizetype i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: out += e; break;
            }
            continue;
        }
        if (c == '(') {
            if (depth++ > 0)
                out += c;
            continue;
        }
        if (c == ')') {
            if (--depth == 0)
                break;
            out += c;
            continue;
        }
        if (depth > 0)
            out += c;
    }
    return out;
}

// A text string of the outline: UTF-16BE with its byte-order mark, in hexadecimal.
QByteArray text_string(const QString &text)
{
    // The length is given explicitly and the two bytes mark the string as UTF-16BE. "É" (U+00C9)
    // comes out as <FEFF00C9>; hexadecimal needs no escaping of parentheses or backslashes.
    QByteArray bytes("\xFE\xFF", 2);
    for (QChar c : text) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return "<" + bytes.toHex().toUpper() + ">";
}

QByteArray number(qreal value)
{
    // Fixed notation, because PDF numbers may not have an exponent.
    return QByteArray::number(value, 'f', 2);
}

} // namespace

// `page_height` is in CSS pixels, like the places of headings and anchors.
QByteArray PdfNavigation::apply_to(const QByteArray &pdf, qreal page_height) const
{
    const std::optional<PdfFile> file = PdfFile::read(pdf);
    if (!file) {
        diag(QStringLiteral("WARNING: the PDF has no cross-reference table to amend; it keeps no outline."));
        return pdf;
    }
    // The pages in order, from the page tree's root.
    const QByteArray catalog = file->object(pdf, file->root);
    static const QRegularExpression pages_re(R"(/Pages\s+(\d+)\s+0\s+R)");
    const int pages_object = pages_re.match(QString::fromLatin1(catalog)).captured(1).toInt();
    const QByteArray tree = file->object(pdf, pages_object);
    QList<int> pages;
    // The order of /Kids is the page order, so a place's 0-based page indexes this list directly.
    static const QRegularExpression kids_re(R"(/Kids\s*\[([^\]]*)\])"), ref_re(R"((\d+)\s+0\s+R)");
    auto refs = ref_re.globalMatch(kids_re.match(QString::fromLatin1(tree)).captured(1));
    while (refs.hasNext())
        pages << refs.next().captured(1).toInt();
    // The last ">>" closes the catalog itself, past any nested dictionary; the outline entries are
    // inserted there.
    const qsizetype dict_end = catalog.lastIndexOf(">>");
    if (pages.isEmpty() || !catalog.startsWith("<<") || dict_end < 0) {
        diag(QStringLiteral("WARNING: the PDF's page tree could not be read; it keeps no outline."));
        return pdf;
    }

    auto destination = [&](const Place &place) {
        // An out-of-range page is clamped to the first or last one.
        const int page = pages.value(std::clamp(place.page, 0, int(pages.size()) - 1));
        // PDF measures y upwards from the page's bottom. With a height of 1000 and a y of 106, the
        // landing is at 100, giving (1000 - 100) * 0.75 = 675. A y under 6 lands at the page's top
        // edge.
        const qreal y = (page_height - std::max<qreal>(0, place.y - kLandingAbovePx)) * kPointsPerPixel;
        // The final 0 is the zoom and tells the viewer to keep its current one.
        return QByteArray("[") + QByteArray::number(page) + " 0 R /XYZ 0 " + number(y) + " 0]";
    };

    QByteArray update;
    QMap<int, qsizetype> written; // object number -> offset in the file being made
    auto write_object = [&](int object, const QByteArray &body) {
        // Must run before the append: the update follows the original bytes, so its length so far
        // gives the object's absolute offset.
        written.insert(object, pdf.size() + update.size());
        update += QByteArray::number(object) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Comes before the first write_object, so that the recorded offsets include this byte.
    if (!pdf.endsWith('\n'))
        update += '\n';

    // Internal links become jumps; one whose target is not in the document jumps nowhere.
    static const QRegularExpression rect_re(R"(/Rect\s*\[[^\]]*\])");
    for (auto it = file->offsets.constBegin(); it != file->offsets.constEnd(); ++it) {
        const QByteArray body = file->object(pdf, it.key());
        if (!body.contains("/Subtype /Link"))
            continue;
        const qsizetype uri = body.indexOf("/URI");
        if (uri < 0)
            continue;
        const qsizetype open = body.indexOf('(', uri);
        if (open < 0)
            continue;
        const QByteArray target = literal_string(body, open);
        // Links to other targets keep their original object.
        if (!target.startsWith('#'))
            continue;
        // Decoded so that it can match the keys of `anchors`.
        const QString name = QUrl::fromPercentEncoding(target.mid(1));
        const QByteArray rect = rect_re.match(QString::fromLatin1(body)).captured(0).toLatin1();
        // Rebuilt under the same object number with just the old rectangle, which drops the /URI
        // action.
        QByteArray link = "<<\n/Type /Annot\n/Subtype /Link\n" + rect + "\n/Border [0 0 0]\n";
        if (const auto place = anchors.constFind(name); place != anchors.constEnd())
            link += "/Dest " + destination(*place) + "\n";
        write_object(it.key(), link + ">>");
    }

    // The outline: each heading under the nearest earlier heading of a higher level.
    int next_object = file->size;
    QByteArray catalog_entries;
    if (!headings.empty()) {
        const int root = next_object++;
        struct Item {
            int object;
            int parent;
            std::vector<int> children; // indexes into items
            int descendants = 0;
        };
        std::vector<Item> items(headings.size());
        std::vector<int> top; // indexes of the root's children
        std::vector<int> stack;
        for (size_t i = 0; i < headings.size(); ++i) {
            items[i].object = next_object++;
            // Leaves on the stack the chain of open ancestors. For levels 1, 2, 3, 2 the last
            // heading pops the 3 and the first 2, then becomes the second child of the 1.
            while (!stack.empty() && headings[size_t(stack.back())].level >= headings[i].level)
                stack.pop_back();
            if (stack.empty()) {
                items[i].parent = root;
                top.push_back(int(i));
            } else {
                items[i].parent = items[size_t(stack.back())].object;
                items[size_t(stack.back())].children.push_back(int(i));
            }
            stack.push_back(int(i));
        }
        // Children have higher indexes than their parent, so going backwards finishes their totals
        // first. Levels 1, 2, 3, 2 give 3, 1, 0, 0.
        for (size_t i = items.size(); i-- > 0;)
            for (int child : items[i].children)
                items[i].descendants += 1 + items[size_t(child)].descendants;
        auto siblings = [&](const std::vector<int> &list, size_t k, QByteArray &out) {
            if (k > 0)
                out += "/Prev " + QByteArray::number(items[size_t(list[k - 1])].object) + " 0 R\n";
            if (k + 1 < list.size())
                out += "/Next " + QByteArray::number(items[size_t(list[k + 1])].object) + " 0 R\n";
        };
        auto children = [&](const std::vector<int> &list, int count, QByteArray &out) {
            if (list.empty())
                return;
            out += "/First " + QByteArray::number(items[size_t(list.front())].object) + " 0 R\n";
            out += "/Last " + QByteArray::number(items[size_t(list.back())].object) + " 0 R\n";
            // A positive count shows the entry expanded, and it covers all visible descendants,
            // not just direct children.
            out += "/Count " + QByteArray::number(count) + "\n";
        };
        // Sibling lists, by parent.
        QHash<int, const std::vector<int> *> by_parent;
        // The map holds pointers into `top` and `items`, so neither may be resized from here on.
        by_parent.insert(root, &top);
        for (const Item &item : items)
            by_parent.insert(item.object, &item.children);
        for (size_t i = 0; i < items.size(); ++i) {
            const std::vector<int> &list = *by_parent.value(items[i].parent);
            const size_t k = size_t(std::find(list.begin(), list.end(), int(i)) - list.begin());
            // simplified() folds line breaks and runs of spaces in a title into single spaces.
            QByteArray body = "<<\n/Title " + text_string(headings[i].title.simplified()) + "\n/Parent " +
                              QByteArray::number(items[i].parent) + " 0 R\n";
            siblings(list, k, body);
            children(items[i].children, items[i].descendants, body);
            body += "/Dest " + destination(headings[i].place) + "\n>>";
            write_object(items[i].object, body);
        }
        QByteArray outline = "<<\n/Type /Outlines\n";
        children(top, int(items.size()), outline);
        write_object(root, outline + ">>");
        catalog_entries = "/Outlines " + QByteArray::number(root) + " 0 R\n/PageMode /UseOutlines\n";
    }
    // With no headings and no internal links, the input is returned without the added newline.
    if (written.isEmpty())
        return pdf;
    if (!catalog_entries.isEmpty()) {
        QByteArray amended = catalog.left(dict_end);
        if (!amended.endsWith('\n'))
            amended += '\n';
        write_object(file->root, amended + catalog_entries + ">>");
    }

    // One cross-reference subsection per run of consecutive object numbers.
    const qsizetype xref_at = pdf.size() + update.size();
    update += "xref\n";
    // QMap iterates in key order, which makes the runs easy to find: objects 3, 4 and 7 give the
    // headers "3 2" and "7 1".
    for (auto it = written.constBegin(); it != written.constEnd();) {
        auto run_end = it;
        int count = 0;
        while (run_end != written.constEnd() && run_end.key() == it.key() + count) {
            ++run_end;
            ++count;
        }
        update += QByteArray::number(it.key()) + " " + QByteArray::number(count) + "\n";
        // The format requires entries of exactly 20 bytes: a 10-digit offset, a 5-digit
        // generation, the "n", and a two-character line end, here space and newline.
        for (; it != run_end; ++it)
            update += QByteArray::number(*it).rightJustified(10, '0') + " 00000 n \n";
    }
    // Four headings raise the size by 5, one for the outline root and four for the items; with
    // links alone it stays the same.
    update += "trailer\n<<\n/Size " + QByteArray::number(std::max(next_object, file->size)) + "\n/Root " +
              QByteArray::number(file->root) + " 0 R\n";
    if (file->info > 0)
        update += "/Info " + QByteArray::number(file->info) + " 0 R\n";
    // /Prev leads readers to the earlier table for the objects that this update doesn't replace.
    update += "/Prev " + QByteArray::number(file->xref) + "\n>>\nstartxref\n" + QByteArray::number(xref_at) + "\n%%EOF\n";
    return pdf + update;
}
