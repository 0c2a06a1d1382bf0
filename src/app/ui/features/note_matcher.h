#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// The quick switcher's filter: which of the vault's notes a typed query names, best first. A note
// matches when the query's letters appear in its name in the same order (not necessarily side by
// side), ignoring case and accents, so "cnc" finds "Canción nueva". Matches at the start of the
// name or of a word, and runs of consecutive letters, rank higher; a shorter name ranks above a
// longer one that matches as well; equal scores keep the order the notes were given in. A query
// holding "/" is matched against the note's whole path instead of its name.
//
// No widget: the list and the query are plain text, so it is tested and benchmarked alone. The
// names are folded once in set_notes; each filter is then one pass over them.
class NoteMatcher {
public:
    struct Match {
        int index = 0;          // into the list given to set_notes
        int score = 0;
        QList<int> positions;   // matched characters of the name (not of the folder), ascending
    };

    // Note ids ("Proyectos/Plan.md"), in the order ties are to be kept (path order).
    void set_notes(const QStringList &note_ids);
    int size() const { return int(_ids.size()); }

    const QString &note_id(int index) const { return _ids[size_t(index)]; }
    // The file name without ".md", and the folder it lies in ("" for the vault root).
    const QString &name(int index) const { return _names[size_t(index)]; }
    const QString &folder(int index) const { return _folders[size_t(index)]; }

    // At most `limit` matches, best first. A query of blanks only gives the first `limit` notes in
    // list order, without positions.
    QList<Match> filter(const QString &query, int limit) const;

    // Lower case without accents, one character for each character of text (so positions carry
    // over to the original).
    static QString fold(const QString &text);

private:
    std::vector<QString> _ids;
    std::vector<QString> _names;
    std::vector<QString> _folders;
    // Folded names and paths back to back in one buffer each, so a filter walks memory in order.
    std::u16string _name_text;
    std::u16string _path_text;
    std::vector<int> _name_start; // size() + 1 offsets into _name_text
    std::vector<int> _path_start;
    // Whether each character of a folded name or path begins a word (start, after a separator, a
    // lower-to-upper change or a letter-digit change), worked out once from the original text.
    std::vector<bool> _name_boundary;
    std::vector<bool> _path_boundary;
};
