#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextListFormat>

class QXmlStreamWriter;

// The automatic styles of an ODT's content.xml, made when the content first needs them (equal
// requests share one style) and written in the order they were made, so the same document always
// gives the same XML.
class OdtAutoStyles {
public:
    using Props = QList<QPair<QString, QString>>; // qualified attribute name, value

    // A paragraph in the common style `parent`: that style itself without properties, else an
    // automatic style "P<n>" derived from it.
    QString paragraph(const QString &parent, const Props &props);
    // "T<n>" with the text properties (derived from the common text style `parent`, if any), or an
    // empty name when there is neither.
    QString text(const QString &parent, const Props &props);
    // "L<n>", one per list format: bullets or numbers on every level, the list's own level (its
    // format's indent) with the format's kind and, when numbered, counting from `start`.
    // A list inside a quote is moved in by the quote's indent (offset_cm), so that it stays inside.
    QString list(int format_index, const QTextListFormat &format, int start, double offset_cm = 0);
    QString table();               // every table: the width of the text column
    QString column(int columns);   // equal columns
    QString cell(bool header_row); // 1 px borders, padding; header cells shaded
    QString graphic();             // images in the line of text

    void write(QXmlStreamWriter &w) const;

private:
    QString _style(const QString &prefix, const QString &family, const QString &parent, const QString &element,
                   const Props &props);
    struct ListStyle {
        QString name;
        QTextListFormat format;
        int start;
        double offset_cm;
    };
    static void _write_list(QXmlStreamWriter &w, const ListStyle &list);

    struct Style {
        QString name, family, parent, element;
        Props props;
    };
    QList<Style> _styles;
    QHash<QString, QString> _by_key;
    QHash<QString, int> _counters;
    QList<ListStyle> _lists;
    QHash<QString, QString> _list_by_format; // format index and offset -> name
};
