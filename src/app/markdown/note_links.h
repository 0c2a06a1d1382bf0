#pragma once

#include <QList>
#include <QString>

// A link written in a note, found by note_links::in_line or note_links::in_text. Offsets are in the
// text searched, [start, end).
struct NoteLink {
    enum class Kind {
        wiki,     // [[Nota]], [[Nota|alias]], [[Nota#Encabezado]], [[#Encabezado]]
        markdown, // [texto](ruta/nota.md), [texto](<ruta con blancos.md> "título")
        web,      // [texto](https://...), or a bare https://... address
    };
    Kind kind = Kind::wiki;
    bool embed = false; // written with a leading "!" ("![[Nota]]"): drawn in place, not followed
    qsizetype start = 0, end = 0;
    // The path part of the target as written: no "#heading", "|alias", angle brackets or title.
    // Empty for a link to a heading of the note itself. A rename rewrites exactly this range.
    qsizetype path_start = 0, path_end = 0;
    // What stays visible when the markers are hidden: the alias, the link text, or the target.
    qsizetype label_start = 0, label_end = 0;
    QString target;  // the target as the resolver takes it ("Nota#Encabezado", "ruta/nota.md#x")
    QString path;    // the text of [path_start, path_end)
    QString heading; // after "#", trimmed; empty when none
};

namespace note_links {

// The links of one line, left to right, outside inline code spans. Image references of the
// standard form ("![x](y)") are not links; wiki embeds ("![[x]]") are reported with embed set.
QList<NoteLink> in_line(const QString &line);

// The links of a whole note, outside fenced code blocks (lines from a "```" or "~~~" fence at the
// start of a line to the closing one). Line breaks may be "\n" or "\r\n".
QList<NoteLink> in_text(const QString &text);

// The link whose range holds column (its end included), or none.
const NoteLink *at(const QList<NoteLink> &links, qsizetype column);

} // namespace note_links
