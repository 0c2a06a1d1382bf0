#pragma once

#include "app/themes/theme_colors.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <utility>

class QPalette;

// The highlighter's colour map: colour key ("keyword", "string", "default", "inline_code",
// "highlight_bg", ...) to colour text, kept in the order the theme lists its keys. Order matters to
// anyone who shows or stores the map, so this is an ordered list with lookup rather than a hash.
// Not every theme has every key: consumers ask `color(key)`, which falls back to the "default" entry.
class SyntaxColors {
public:
    using Entry = std::pair<QString, QString>; // key, colour text exactly as the theme writes it

    SyntaxColors() = default;
    SyntaxColors(std::initializer_list<Entry> entries) : _entries(entries) {}

    qsizetype size() const { return _entries.size(); }
    bool contains(const QString &key) const { return find(key).has_value(); }

    // The key's own colour text, or no value when the theme has no such key.
    std::optional<QString> find(const QString &key) const
    {
        for (const Entry &entry : _entries) {
            if (entry.first == key)
                return entry.second;
        }
        return std::nullopt;
    }

    // The key's colour text, or the "default" entry's when the key is missing (empty text if even
    // "default" is missing, which no theme does).
    QString color(const QString &key) const
    {
        if (auto own = find(key))
            return *own;
        return find(QStringLiteral("default")).value_or(QString());
    }

    QStringList keys() const
    {
        QStringList result;
        result.reserve(_entries.size());
        for (const Entry &entry : _entries)
            result << entry.first;
        return result;
    }

    const QList<Entry> &entries() const { return _entries; }
    QList<Entry>::const_iterator begin() const { return _entries.cbegin(); }
    QList<Entry>::const_iterator end() const { return _entries.cend(); }

    friend bool operator==(const SyntaxColors &a, const SyntaxColors &b) { return a._entries == b._entries; }

private:
    QList<Entry> _entries;
};

// A colour theme: stateless, so one shared instance per theme serves every thread.
//
// Colour arguments are custom colours chosen by the user, as text QColor accepts ("#1e1e2e", "navy").
// Empty means "use the theme's own colour"; so does text QColor cannot read, because a broken value
// from a hand-edited theme file must not turn the window black or break a stylesheet. Which custom
// colours a theme honours, and where, is each theme's choice.
class BaseTheme {
public:
    virtual ~BaseTheme() = default;

    virtual QString name() const = 0;
    virtual void apply_palette(QPalette &palette, const QString &global_bg = QString(),
                               const QString &text_color = QString()) const = 0;
    virtual QString get_editor_style(const QString &editor_bg = QString(), const QString &text_color = QString(),
                                     const QString &global_bg = QString()) const = 0;
    virtual QString get_title_style(const QString &global_bg = QString(),
                                    const QString &text_color = QString()) const = 0;
    virtual QColor get_code_bg_color() const = 0;
    virtual SyntaxColors get_syntax_colors() const = 0;
    virtual QString get_sidebar_style(const QString &sidebar_bg = QString(),
                                      const QString &text_color = QString()) const = 0;
    virtual QString get_splitter_style() const = 0;
    virtual QString get_toolbar_style(const QString &global_bg = QString()) const = 0;
    virtual QString get_scrollbar_style() const = 0;
    virtual QString get_search_bar_style(const QString &global_bg = QString(),
                                         const QString &text_color = QString()) const = 0;
    virtual QString get_title_bar_style(const QString &global_bg = QString(),
                                        const QString &text_color = QString()) const = 0;
    virtual QString get_tab_style(const QString &global_bg = QString()) const = 0;
    // The named colours of the surfaces no stylesheet above reaches; built once, shared by every thread.
    virtual const ThemeColors &get_colors() const = 0;
    // Whether any custom colour changes this theme's look; a theme with a fixed look says no, so the
    // theme dialog does not offer colours that would do nothing.
    virtual bool accepts_custom_colors() const { return true; }

protected:
    // The custom colour when the user gave a usable one, otherwise the theme's own.
    static QString _custom_or(const QString &custom, const QString &own);
    static QString _custom_or(const QString &custom, const QString &second_choice, const QString &own);
};
