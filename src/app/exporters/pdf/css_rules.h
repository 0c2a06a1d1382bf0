#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

// A small reader of the PDF stylesheet, for the declarations that Qt's rich-text CSS ignores and
// the paged layer carries out itself (page size and margins, the footer box, borders and padding of
// blocks, rounded corners). Later rules win, as in CSS; only simple selectors are matched, by their
// exact text ("pre", "h1.doc-title"); the @page rule is read as "@page", its bottom-centre box as
// "@page @bottom-center".
class CssRules {
public:
    explicit CssRules(const QString &stylesheet);

    // The value of the last declaration of `property` in a rule whose selector list holds `selector`.
    std::optional<QString> value(const QString &selector, const QString &property) const;

    struct Border {
        qreal width = 0;
        QColor color;
    };
    // A border side from the side's own property or the "border" shorthand, whichever comes last.
    std::optional<Border> border(const QString &selector, const QString &side) const;

    // A length in CSS pixels; em is taken relative to em_px. Nothing for "auto" or an unknown unit.
    static std::optional<qreal> length_px(const QString &text, qreal em_px = 16.0);
    std::optional<qreal> length(const QString &selector, const QString &property, qreal em_px = 16.0) const;

    // The stylesheet without its at-rules (@page and its margin boxes), which Qt's CSS parser does
    // not understand: it drops every rule that follows one.
    static QString without_at_rules(const QString &stylesheet);

private:
    struct Declaration {
        QString property;
        QString value;
        int order;
    };
    void parse_block(const QString &selectors, const QString &body);
    QHash<QString, std::vector<Declaration>> _rules; // selector -> declarations in order
    int _order = 0;
};
