#pragma once

#include <QString>

// What kind of file a reference names, decided by its extension: notes ("x.md", or a name without
// extension, which links and embeds take for a note), images, audio, video, PDF, anything else, or a
// web address.
enum class EmbedKind { image, note, audio, video, pdf, other, web };

EmbedKind embed_kind_of(const QString &name);

// A reference to a file as a note writes it, taken apart: "Adjuntos/rojo.png#icon|160",
// "../x.png#frag", "Nota#Encabezado|alias". Real vaults add a "#fragment" (a heading, a block, an
// icon hint) and a "|suffix" (a link's alias, an embed's size) to the file name; neither is part of
// the file's name.
struct EmbedTarget {
    QString path;     // as written, suffixes removed, trimmed; may be empty ("[[#Encabezado]]")
    QString fragment; // after the first "#" (without it), trimmed
    QString suffix;   // after the first "|" (without it), trimmed: an alias or a size
    // From a suffix "100" (width) or "100x145" (width x height); 0 when not given. The drawn image
    // keeps its proportions when only the width is given.
    int width = 0;
    int height = 0;

    static EmbedTarget parse(const QString &raw);
    // The last component of path ("rojo.png" for "Adjuntos/rojo.png"), what a box names.
    QString file_name() const;
    bool has_size() const { return width > 0; }
};
