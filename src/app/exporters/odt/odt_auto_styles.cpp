/*
 * Collects the automatic styles an ODT document needs and writes them out as one XML block.
 * Callers ask for a paragraph, text, table, cell, graphic or list style and get back a name to
 * reference; equal requests share one name. Requests only add to the stored lists, and write()
 * emits what has gathered by then, so it has to be called after the last request.
 */
#include "app/exporters/odt/odt_auto_styles.h"

#include "app/exporters/odt/odt_styles.h"
#include "app/themes/fixed_colors.h"

#include <QXmlStreamWriter>
#include <algorithm>

using namespace odt_styles;

namespace {

constexpr double kListIndentCm = 0.635; // per level, and the room for the label

QString cm(double value)
{
    // Always uses a point as the decimal separator, whatever the locale, as XML lengths require:
    // 0.635 gives "0.635cm".
    return QString::number(value, 'f', 3) + QStringLiteral("cm");
}

QString bullet_for(QTextListFormat::Style style, int level)
{
    switch (style) {
    case QTextListFormat::ListDisc:
        return QStringLiteral("\u2022");
    case QTextListFormat::ListCircle:
        return QStringLiteral("\u25e6");
    case QTextListFormat::ListSquare:
        return QStringLiteral("\u25aa");
    default: {
        static const QString cycle[3] = {QStringLiteral("\u2022"), QStringLiteral("\u25e6"), QStringLiteral("\u25aa")};
        // Levels count from 1, and the three bullets repeat: level 4 gives index 0, the disc
        // again. A level of 0 would index before the array.
        return cycle[(level - 1) % 3];
    }
    }
}

// The ODF number format of a numbered Qt list style, or an empty string for bullets.
QString number_format(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDecimal:
        return QStringLiteral("1");
    case QTextListFormat::ListLowerAlpha:
        return QStringLiteral("a");
    case QTextListFormat::ListUpperAlpha:
        return QStringLiteral("A");
    case QTextListFormat::ListLowerRoman:
        return QStringLiteral("i");
    case QTextListFormat::ListUpperRoman:
        return QStringLiteral("I");
    default:
        return QString();
    }
}

} // namespace

QString OdtAutoStyles::_style(const QString &prefix, const QString &family, const QString &parent,
                              const QString &element, const Props &props)
{
    // The key holds family, parent and the properties in the order given, so the same properties
    // in another order make a second style. The prefix and element are left out, which works while
    // each family is always paired with the same ones.
    QString key = family + QLatin1Char('\n') + parent;
    for (const auto &[name, value] : props)
        key += QLatin1Char('\n') + name + QLatin1Char('=') + value;
    auto it = _by_key.constFind(key);
    if (it != _by_key.constEnd())
        return it.value();
    // Each prefix counts on its own, from 1: P1, P2, T1.
    const QString name = prefix + QString::number(++_counters[prefix]);
    _styles.push_back({name, family, parent, element, props});
    _by_key.insert(key, name);
    return name;
}

QString OdtAutoStyles::paragraph(const QString &parent, const Props &props)
{
    // With nothing to override, the parent is referenced directly and no automatic style is
    // created.
    if (props.isEmpty())
        return parent;
    return _style(QStringLiteral("P"), QStringLiteral("paragraph"), parent,
                  QStringLiteral("style:paragraph-properties"), props);
}

QString OdtAutoStyles::text(const QString &parent, const Props &props)
{
    if (props.isEmpty())
        return parent;
    return _style(QStringLiteral("T"), QStringLiteral("text"), parent, QStringLiteral("style:text-properties"), props);
}

QString OdtAutoStyles::list(int format_index, const QTextListFormat &format, int start, double offset_cm)
{
    // Only the format index and offset identify a list style. A later call with the same pair gets
    // the first name back, and its format and start are ignored, so an index must stand for one
    // format throughout the document.
    const QString key = QStringLiteral("%1/%2").arg(format_index).arg(offset_cm);
    auto it = _list_by_format.constFind(key);
    if (it != _list_by_format.constEnd())
        return it.value();
    const QString name = QStringLiteral("L%1").arg(_lists.size() + 1);
    _lists.push_back({name, format, start, offset_cm});
    _list_by_format.insert(key, name);
    return name;
}

QString OdtAutoStyles::table()
{
    return _style(QStringLiteral("Tabla"), QStringLiteral("table"), QString(), QStringLiteral("style:table-properties"),
                  {{QStringLiteral("style:width"), cm(kTextWidthCm)},
                   {QStringLiteral("table:align"), QStringLiteral("margins")},
                   {QStringLiteral("fo:margin-top"), QStringLiteral("0.2cm")},
                   {QStringLiteral("fo:margin-bottom"), QStringLiteral("0.3cm")},
                   {QStringLiteral("table:border-model"), QStringLiteral("collapsing")}});
}

QString OdtAutoStyles::column(int columns)
{
    // The text width is shared equally, so tables with the same number of columns reuse one style.
    // The lower bound of 1 avoids dividing by zero.
    return _style(QStringLiteral("Columna"), QStringLiteral("table-column"), QString(),
                  QStringLiteral("style:table-column-properties"),
                  {{QStringLiteral("style:column-width"), cm(kTextWidthCm / std::max(1, columns))}});
}

QString OdtAutoStyles::cell(bool header_row)
{
    Props props{{QStringLiteral("fo:padding"), QStringLiteral("6pt")},
                {QStringLiteral("fo:border"), table_border()}};
    // The extra property changes the key, so header and body cells get separate names, numbered in
    // the order they are first requested.
    if (header_row)
        props.push_back({QStringLiteral("fo:background-color"), fixed_colors().document.code_background});
    return _style(QStringLiteral("Celda"), QStringLiteral("table-cell"), QString(),
                  QStringLiteral("style:table-cell-properties"), props);
}

QString OdtAutoStyles::graphic()
{
    return _style(QStringLiteral("fr"), QStringLiteral("graphic"), QLatin1String(kGraphicsStyle),
                  QStringLiteral("style:graphic-properties"),
                  {{QStringLiteral("style:vertical-pos"), QStringLiteral("top")},
                   {QStringLiteral("style:vertical-rel"), QStringLiteral("baseline")}});
}

void OdtAutoStyles::write(QXmlStreamWriter &w) const
{
    w.writeStartElement(QStringLiteral("office:automatic-styles"));
    for (const Style &style : _styles) {
        w.writeStartElement(QStringLiteral("style:style"));
        w.writeAttribute(QStringLiteral("style:name"), style.name);
        w.writeAttribute(QStringLiteral("style:family"), style.family);
        // Table, column and cell styles are created with no parent, so the attribute is omitted
        // for them.
        if (!style.parent.isEmpty())
            w.writeAttribute(QStringLiteral("style:parent-style-name"), style.parent);
        // The attributes written next attach to this empty element. It needs no end call of its
        // own; the one after the loop closes style:style.
        w.writeEmptyElement(style.element);
        for (const auto &[name, value] : style.props)
            w.writeAttribute(name, value);
        w.writeEndElement();
    }
    for (const ListStyle &list : _lists)
        _write_list(w, list);
    w.writeEndElement();
}

void OdtAutoStyles::_write_list(QXmlStreamWriter &w, const ListStyle &list)
{
    const QTextListFormat::Style own_style = list.format.style();
    // Qt's indent becomes the list's own level, held within the ten levels written below: 0 counts
    // as 1, and 12 as 10.
    const int own_level = std::clamp(list.format.indent(), 1, 10);
    const bool numbered = !number_format(own_style).isEmpty();

    w.writeStartElement(QStringLiteral("text:list-style"));
    w.writeAttribute(QStringLiteral("style:name"), list.name);
    // Every level is defined: Qt's writer opens unnamed lists for the levels a nested list skips,
    // and those take their look from this style.
    for (int level = 1; level <= 10; ++level) {
        const bool own = level == own_level;
        // A numbered list uses its number format at all ten levels, whereas a bullet list keeps
        // its own bullet only at its own level.
        if (numbered) {
            w.writeStartElement(QStringLiteral("text:list-level-style-number"));
            w.writeAttribute(QStringLiteral("text:level"), QString::number(level));
            w.writeAttribute(QStringLiteral("style:num-format"), number_format(own_style));
            const QString prefix = list.format.numberPrefix();
            // An unset suffix becomes a full stop, but one explicitly set to empty is respected
            // and leaves the attribute out.
            const QString suffix = list.format.hasProperty(QTextFormat::ListNumberSuffix) ? list.format.numberSuffix()
                                                                                          : QStringLiteral(".");
            if (!prefix.isEmpty())
                w.writeAttribute(QStringLiteral("style:num-prefix"), prefix);
            if (!suffix.isEmpty())
                w.writeAttribute(QStringLiteral("style:num-suffix"), suffix);
            // The start value belongs to the list's own level alone; 1 is the ODF default and
            // needs no attribute.
            if (own && list.start != 1)
                w.writeAttribute(QStringLiteral("text:start-value"), QString::number(list.start));
        } else {
            w.writeStartElement(QStringLiteral("text:list-level-style-bullet"));
            w.writeAttribute(QStringLiteral("text:level"), QString::number(level));
            // Passing the undefined style selects the cycle by depth. A square list at level 2
            // therefore gets a disc at level 1, squares at 2 and 3, and a disc at 4.
            w.writeAttribute(QStringLiteral("text:bullet-char"),
                             bullet_for(own ? own_style : QTextListFormat::ListStyleUndefined, level));
        }
        w.writeStartElement(QStringLiteral("style:list-level-properties"));
        w.writeAttribute(QStringLiteral("text:list-level-position-and-space-mode"), QStringLiteral("label-alignment"));
        w.writeEmptyElement(QStringLiteral("style:list-level-label-alignment"));
        w.writeAttribute(QStringLiteral("text:label-followed-by"), QStringLiteral("listtab"));
        // The tab stop equals the left margin, and the negative indent pulls the label back by one
        // step. At level 2 with no offset, the label starts at 0.635 cm and the text at 1.270 cm.
        w.writeAttribute(QStringLiteral("text:list-tab-stop-position"), cm(list.offset_cm + kListIndentCm * level));
        w.writeAttribute(QStringLiteral("fo:text-indent"), cm(-kListIndentCm));
        w.writeAttribute(QStringLiteral("fo:margin-left"), cm(list.offset_cm + kListIndentCm * level));
        w.writeEndElement(); // list-level-properties
        w.writeEndElement(); // list-level-style-*
    }
    w.writeEndElement(); // list-style
}
