/*
 * Finds text whose font lacks glyphs, or lacks a real face of the wanted style, and gives it
 * another family. cover() walks the document's fragments, splits their text into runs of one
 * script and shapes each run to see which faces Qt really uses. For a run that fails,
 * replacement() ranks the candidate families and tries them by shaping the same text again. The
 * changes are collected during the walk and merged into the document at the end. The content and
 * the default font must be set before the call, since both are read here.
 */
#include "app/exporters/pdf/script_fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <vector>

namespace script_fonts {
namespace {

QFontDatabase::WritingSystem writing_system(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Greek: return QFontDatabase::Greek;
    case QChar::Script_Cyrillic: return QFontDatabase::Cyrillic;
    case QChar::Script_Armenian: return QFontDatabase::Armenian;
    case QChar::Script_Hebrew: return QFontDatabase::Hebrew;
    case QChar::Script_Arabic: return QFontDatabase::Arabic;
    case QChar::Script_Syriac: return QFontDatabase::Syriac;
    case QChar::Script_Thaana: return QFontDatabase::Thaana;
    case QChar::Script_Devanagari: return QFontDatabase::Devanagari;
    case QChar::Script_Bengali: return QFontDatabase::Bengali;
    case QChar::Script_Gurmukhi: return QFontDatabase::Gurmukhi;
    case QChar::Script_Gujarati: return QFontDatabase::Gujarati;
    case QChar::Script_Oriya: return QFontDatabase::Oriya;
    case QChar::Script_Tamil: return QFontDatabase::Tamil;
    case QChar::Script_Telugu: return QFontDatabase::Telugu;
    case QChar::Script_Kannada: return QFontDatabase::Kannada;
    case QChar::Script_Malayalam: return QFontDatabase::Malayalam;
    case QChar::Script_Sinhala: return QFontDatabase::Sinhala;
    case QChar::Script_Thai: return QFontDatabase::Thai;
    case QChar::Script_Lao: return QFontDatabase::Lao;
    case QChar::Script_Tibetan: return QFontDatabase::Tibetan;
    case QChar::Script_Myanmar: return QFontDatabase::Myanmar;
    case QChar::Script_Georgian: return QFontDatabase::Georgian;
    case QChar::Script_Khmer: return QFontDatabase::Khmer;
    case QChar::Script_Hangul: return QFontDatabase::Korean;
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana: return QFontDatabase::Japanese;
    case QChar::Script_Han:
    case QChar::Script_Bopomofo: return QFontDatabase::SimplifiedChinese;
    case QChar::Script_Nko: return QFontDatabase::Nko;
    // Any stands for "no writing system known": system_candidates() turns it into an empty list,
    // so such a run keeps its font.
    default: return QFontDatabase::Any;
    }
}

// Scripts every body font draws, and text without a script of its own (digits, punctuation).
bool needs_no_check(QChar::Script script)
{
    return script == QChar::Script_Latin || script == QChar::Script_Common || script == QChar::Script_Inherited ||
           script == QChar::Script_Unknown;
}

// Italic or oblique: QFontDatabase::italic() answers false for an oblique face (DejaVu's).
bool slanted(const QString &family, const QString &style)
{
    return QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
}

// Slant and weight must match in the same face: a family with one italic and one bold face has no
// bold italic. Weights from DemiBold (600) up count as bold, so Medium (500) is regular.
bool has_style(const QString &family, bool italic, bool bold)
{
    for (const QString &style : QFontDatabase::styles(family)) {
        const bool style_italic = slanted(family, style);
        const bool style_bold = QFontDatabase::weight(family, style) >= QFont::DemiBold;
        if (style_italic == italic && style_bold == bold)
            return true;
    }
    return false;
}

// The family's upright face of normal weight, whose style Qt then synthesises.
QString upright_style(const QString &family)
{
    // Fallback when no upright face weighs between Normal and DemiBold: the first upright one
    // listed, for instance a Light. It stays empty when every face is slanted, which callers must
    // check.
    QString best;
    for (const QString &style : QFontDatabase::styles(family)) {
        if (slanted(family, style))
            continue;
        const int weight = QFontDatabase::weight(family, style);
        if (weight >= QFont::Normal && weight < QFont::DemiBold)
            return style;
        if (best.isEmpty())
            best = style;
    }
    return best;
}

// What shaping a text really gave, after Qt's font fallback, as opposed to what its font asked
// for.
struct Shaped {
    int missing = 0;
    QStringList families; // the faces Qt drew the text with
};

Shaped shape(const QString &text, const QFont &font)
{
    // No width is set on the line, so it takes the whole text and glyphRuns() reports all of it.
    // Fallback splits the text into several glyph runs, each with its own raw font.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    Shaped out;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes())
            out.missing += glyph == 0;
        if (!out.families.contains(run.rawFont().familyName()))
            out.families << run.rawFont().familyName();
    }
    return out;
}

// Offsets and lengths are in UTF-16 units, as in QString and QTextCursor positions. The start
// counts from the beginning of the text given to script_runs(), which cover() calls with one
// fragment's text.
struct Run {
    int start;  // in the block
    int length;
    QChar::Script script;
};

// Runs of one script in `text`; characters of no script of their own go with the run before.
std::vector<Run> script_runs(const QString &text)
{
    std::vector<Run> runs;
    int i = 0;
    while (i < text.size()) {
        char32_t c = text[i].unicode();
        int width = 1;
        // A character outside the basic plane takes two units; reading its halves separately would
        // lose its script and could cut a run in the middle of it. A lone surrogate is taken as it
        // is, with width 1.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        const QChar::Script script = QChar::script(c);
        // Latin needs no check either, but it has to start a run of its own, or Latin words would
        // be shaped as part of the foreign run before them.
        if (needs_no_check(script) && script != QChar::Script_Latin) {
            if (!runs.empty())
                runs.back().length += width;
            else
                runs.push_back({i, width, QChar::Script_Common});
        } else if (!runs.empty() && (runs.back().script == script || runs.back().script == QChar::Script_Common)) {
            // A leading run of neutral characters takes the script of the first letter after it.
            // In "(א) b" the bracket starts a Common run, the letter makes it Hebrew, the closing
            // bracket and the space extend it to length 4, and "b" opens a Latin run at 4.
            runs.back().length += width;
            runs.back().script = script;
        } else {
            runs.push_back({i, width, script});
        }
        i += width;
    }
    return runs;
}

// A font choice for one run. A style name is given only when Qt has to slant or embolden an
// upright face.
struct Choice {
    QStringList families;
    QString style; // empty: the style the font asks for
};

// What to draw `text` of `script` with, when `font` misses glyphs of it; nothing when no family
// draws it whole.
std::optional<Choice> replacement(const QString &text, QChar::Script script, const QFont &font,
                                  const Candidates &candidates, bool only_native_style)
{
    // Bold starts at DemiBold here as in has_style(), so that the request and the faces are
    // compared by the same limit.
    const bool italic = font.italic();
    const bool bold = font.weight() >= QFont::DemiBold;
    const bool mono = font.fixedPitch() || QFontInfo(font).fixedPitch();
    QStringList families = candidates(script);
    // Native faces of the style first, then the rest; monospaced families first for code.
    // Pan-CJK families come in regional cuts; the one whose glyph shapes fit the script goes first.
    const QString region = script == QChar::Script_Han                                          ? QStringLiteral(" SC")
                           : script == QChar::Script_Hiragana || script == QChar::Script_Katakana ? QStringLiteral(" JP")
                           : script == QChar::Script_Hangul                                       ? QStringLiteral(" KR")
                                                                                                  : QString();
    // Lower is better, and the weights 4, 2 and 1 keep the criteria in strict order. For bold
    // monospaced Han text, a proportional family with a bold face and no " SC" ending scores 0 + 2
    // + 1 = 3 and still beats a family without a bold face, which scores at least 4.
    auto rank = [&](const QString &family) {
        return (has_style(family, italic, bold) ? 0 : 4) + (mono && !QFontDatabase::isFixedPitch(family) ? 2 : 0) +
               (!region.isEmpty() && !family.endsWith(region) ? 1 : 0);
    };
    // The sort is stable so that families of equal rank keep the order in which `candidates` gave
    // them.
    std::stable_sort(families.begin(), families.end(),
                     [&](const QString &a, const QString &b) { return rank(a) < rank(b); });
    for (const QString &family : families) {
        if (only_native_style && !has_style(family, italic, bold))
            break; // sorted: no family further on has the face either
        // The copy keeps size, weight and slant. A style name inherited from `font` is cleared
        // because Qt lets it take precedence over weight and slant when matching a face.
        QFont trial = font;
        trial.setFamilies({family});
        trial.setStyleName(QString());
        // The family itself must draw all of it, not Qt's fallback behind it.
        auto draws = [&](const QFont &f) {
            const Shaped drawn = shape(text, f);
            return drawn.missing == 0 && drawn.families == QStringList{family};
        };
        if (draws(trial))
            return Choice{{family}, QString()};
        // Second attempt, with the upright face named explicitly while the trial font still asks
        // for italic or bold, which Qt then synthesises. It is pointless for upright regular text
        // and ruled out when only a real face will do.
        const QString upright = upright_style(family);
        if (only_native_style || upright.isEmpty() || (!italic && !bold))
            continue;
        trial.setStyleName(upright);
        if (draws(trial))
            return Choice{{family}, upright};
    }
    return std::nullopt;
}

} // namespace

QStringList system_candidates(QChar::Script script)
{
    const QFontDatabase::WritingSystem system = writing_system(script);
    return system == QFontDatabase::Any ? QStringList() : QFontDatabase::families(system);
}

int missing_glyphs(const QString &text, const QFont &font)
{
    return shape(text, font).missing;
}

// Runs that no candidate draws whole are left unchanged.
void cover(QTextDocument &doc, const Candidates &candidates)
{
    struct Edit {
        int position;
        int length;
        QTextCharFormat format;
    };
    // Edits wait until the walk is over because merging a format can split or join the fragments
    // being iterated. Their positions stay valid, since a format change moves no text.
    std::vector<Edit> edits;
    // Failures are stored too, as an empty optional, so a repeated run that nothing covers is
    // shaped and searched for only once.
    QHash<QString, std::optional<Choice>> known; // font key, script and text -> what to use
    const QFont base = doc.defaultFont();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat())
                continue;
            // The fragment's format holds just the properties set on it; the document's default
            // font fills in the rest.
            const QFont font = format.font().resolve(base);
            // Only weights strictly between 500 and 700 are raised, so DemiBold (600) becomes
            // Bold. This comes before the check for plain text because Latin headings need it as
            // well.
            if (font.weight() > QFont::Medium && font.weight() < QFont::Bold) {
                QTextCharFormat bolder;
                bolder.setFontWeight(QFont::Bold);
                edits.push_back({fragment.position(), fragment.length(), bolder});
            }
            const QString text = fragment.text();
            // Greek begins at U+0370; a fragment wholly below that skips the costly shaping.
            // Surrogates lie above the limit, so characters outside the basic plane do get
            // checked.
            bool plain = true;
            for (QChar c : text)
                plain = plain && c.unicode() < 0x0370;
            if (plain)
                continue;
            // The weight edit is still pending, so the test font takes the raised weight itself;
            // otherwise the run would be judged with a face it will not be drawn in.
            QFont shaped = font;
            if (shaped.weight() > QFont::Medium && shaped.weight() < QFont::Bold)
                shaped.setWeight(QFont::Bold);
            for (const Run &run : script_runs(text)) {
                if (needs_no_check(run.script))
                    continue;
                const QString piece = text.mid(run.start, run.length);
                const QString key = shaped.key() + QChar(0) + QString::number(run.script) + QChar(0) + piece;
                auto found = known.constFind(key);
                if (found == known.constEnd()) {
                    // Stays empty when the present font draws the run whole in the right style.
                    // With no glyph missing, replacement() accepts only a family with the real
                    // face, since a synthesised style would gain nothing.
                    std::optional<Choice> choice;
                    const Shaped drawn = shape(piece, shaped);
                    const bool italic = shaped.italic(), bold = shaped.weight() >= QFont::DemiBold;
                    bool styled = true;
                    for (const QString &family : drawn.families)
                        styled = styled && has_style(family, italic, bold);
                    // Missing glyphs, or a face of another style that Qt will slant or embolden
                    // while a family with the real face draws the run as well.
                    if (drawn.missing > 0 || !styled)
                        choice = replacement(piece, run.script, shaped, candidates, drawn.missing == 0);
                    found = known.insert(key, choice);
                }
                if (!*found)
                    continue;
                QTextCharFormat covering;
                covering.setFontFamilies((*found)->families);
                covering.setFontStyleName((*found)->style);
                edits.push_back({fragment.position() + run.start, run.length, covering});
            }
        }
    }
    // Merging changes only the properties an edit sets. A raised weight and a new family for the
    // same text therefore both hold, and links, colours and sizes survive.
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    for (const Edit &edit : edits) {
        cursor.setPosition(edit.position);
        cursor.setPosition(edit.position + edit.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(edit.format);
    }
    cursor.endEditBlock();
}

} // namespace script_fonts
