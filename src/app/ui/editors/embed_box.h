#pragma once

#include "app/storage/embed_target.h"

#include <QImage>
#include <QString>
#include <QStringList>

// The small boxes the editor draws in place of an embed it cannot show as a picture: a file that is
// not in the vault ("No encontrado: rojo.png"), a web image (never fetched), and embedded notes,
// audio, video and PDF files, labelled with their kind and name (a note with its first lines).
// Each box carries its label as the image text "label", so tests and tools can tell boxes apart.
class EmbedBox {
public:
    EmbedBox() = delete;

    enum class Reason { missing, unreadable, web, shown };

    // The label written in the box: "No encontrado: {name}" for a missing file, "Imagen web: {name}"
    // for a web address, "Imagen no válida: {name}" for an image that cannot be decoded, else the
    // kind and the name ("Nota: Plan", "Audio: voz.m4a").
    static QString label(Reason reason, EmbedKind kind, const QString &name);
    // Drawn in the theme's colours: the image placeholder's background and text, the palette's
    // text for the label, the internal links' colour for the bar at its left. Cached per theme and
    // content.
    static QImage draw(const QString &label, const QStringList &lines, const QString &theme_name,
                       const QString &cache_key = QString());
    // The first non-blank lines of a note, front matter left out, at most `count`, each cut to a
    // reasonable length. Reads at most a few kilobytes of the file.
    static QStringList first_lines(const QString &path, int count = 3);
};
