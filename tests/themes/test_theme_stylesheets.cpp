/*
 * Checks the stylesheet texts that ThemeManager generates against rule lists and colour tables
 * written out by hand. A Sheet ties together one generator, the function that builds its expected
 * rules and the colours each theme puts into them. For the comparison tests, add_rows turns a
 * Sheet into test rows by letting resolve choose between custom and fallback colours, and check
 * then parses the generated text and compares it with the expected rules. The remaining tests use
 * the same tables and generators to cover the joined application sheet, unknown theme names,
 * rendered tab pixels and Qt's own parser. The last ones test the reader that the comparisons rest
 * on.
 */
#include "test_support.h"

#include "stylesheet_rules.h"

#include "app/themes/theme_manager.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>

using stylesheet_rules::rule;
using stylesheet_rules::Rules;

namespace {

// The position in this list is the index into each Sheet's slot_tables, so both must keep the same
// order. A theme added here needs a table in each Sheet, even an empty one, because add_rows
// indexes the tables by this list's size.
const QStringList themes{"Light", "Dark", "Dracula", "AnuPpuccin", "Midnight Gold"};

// The custom colours the tests pass, upper-case digits included: they must come out unchanged.
QString custom_value(const QString &param)
{
    // The values differ from one parameter to the next, so a generator that mixes up two of its
    // arguments produces a sheet that fails the comparison.
    if (param == "editor_bg")
        return "#0E1E2E";
    if (param == "sidebar_bg")
        return "#5A5B5C";
    if (param == "text_color")
        return "#ABCDEF";
    // Any name not matched above also ends here, so a new parameter needs its own branch, or its
    // colour could not be told apart from global_bg.
    return "#123456"; // global_bg
}

// ---- The shape of each stylesheet, slot_values in the generator's parameter order ----

Rules title_rules(const QString &bg_color, const QString &text_color)
{
    // Takes two plain strings, not a slot list, because editor_rules appends this same rule with
    // its own background and text colours. A change here therefore alters what is expected of both
    // the editor and the title sheet.
    return {rule("QPlainTextEdit#TitleEdit", {{"font-size", "32px"},
                                              {"font-weight", "700"},
                                              {"border", "none"},
                                              {"background-color", bg_color},
                                              {"color", text_color},
                                              {"padding-left", "0px"},
                                              {"padding-right", "0px"},
                                              {"padding-top", "10px"},
                                              {"padding-bottom", "0px"},
                                              {"margin-bottom", "0px"}})};
}

// Needs seven slot values in the order unpacked below. Colours written as literals, such as those
// of h5, h6, blockquote and code, are expected to be the same in all themes, while the ones taken
// from slots vary.
Rules editor_rules(const QStringList &s)
{
    // These are references into s, not copies, so they hold only as long as the caller's list
    // does. The order must match the columns of editor_sheet's tables: swapping two names here
    // would put, say, the accent colour where the code background belongs.
    const QString &bg = s[0], &text = s[1], &sel_bg = s[2], &sel_text = s[3], &accent = s[4], &code_bg = s[5],
                  &border = s[6];
    // A raw string, since the font name carries its own double quotes. The quotes and commas are
    // part of the expected value and must come through the parser intact.
    const QString mono = R"(Consolas, "JetBrains Mono", monospace)";
    Rules rules{
        rule("NoteEditor", {{"padding-left", "0px"},
                            {"padding-right", "0px"},
                            {"padding-top", "0px"},
                            {"padding-bottom", "10px"},
                            {"background-color", bg},
                            {"color", text},
                            {"selection-background-color", sel_bg},
                            {"selection-color", sel_text},
                            {"border", "none"}}),
        rule("h1", {{"font-size", "28px"}, {"color", text}, {"font-weight", "600"}, {"margin-top", "30px"},
                    {"margin-bottom", "15px"}, {"letter-spacing", "-0.5px"}}),
        rule("h2", {{"font-size", "24px"}, {"color", text}, {"font-weight", "600"}, {"margin-top", "25px"},
                    {"margin-bottom", "12px"}, {"letter-spacing", "-0.3px"}}),
        rule("h3", {{"font-size", "20px"}, {"color", text}, {"font-weight", "600"}, {"margin-top", "20px"},
                    {"margin-bottom", "10px"}}),
        rule("h4", {{"font-size", "18px"}, {"color", text}, {"font-weight", "600"}, {"margin-top", "18px"}}),
        rule("h5", {{"font-size", "16px"}, {"font-weight", "600"}, {"font-style", "italic"}, {"color", "#a1a1aa"}}),
        rule("h6", {{"font-size", "14px"}, {"font-weight", "600"}, {"font-style", "italic"}, {"color", "#71717a"}}),
        rule("blockquote", {{"border-left", "3px solid " + accent},
                            {"padding-left", "15px"},
                            {"color", "#52525b"},
                            {"margin-left", "5px"},
                            {"font-style", "italic"}}),
        rule("ul, ol", {{"margin-left", "20px"}, {"color", text}}),
        rule("li", {{"margin-bottom", "8px"}, {"line-height", "1.6"}}),
        rule("pre", {{"background-color", code_bg},
                     {"border", "1px solid " + border},
                     {"padding", "15px"},
                     {"border-radius", "8px"},
                     {"color", "#e4e4e7"},
                     {"font-family", mono},
                     {"line-height", "1.5"}}),
        rule("code", {{"background-color", "#2e2e31"},
                      {"padding", "2px 6px"},
                      {"border-radius", "4px"},
                      {"font-family", mono},
                      {"color", "#fb923c"}}),
        rule("a", {{"color", accent}, {"text-decoration", "none"}}),
        rule("img", {{"max-width", "100%"}, {"border-radius", "8px"}, {"margin-top", "20px"}, {"margin-bottom", "20px"}}),
        rule("hr", {{"border", "none"},
                    {"background-color", border},
                    {"height", "1px"},
                    {"margin-top", "40px"},
                    {"margin-bottom", "40px"}}),
        rule("table", {{"border-collapse", "separate"},
                       {"border-spacing", "0"},
                       {"width", "100%"},
                       {"margin-top", "20px"},
                       {"margin-bottom", "20px"}}),
        rule("th, td", {{"border-bottom", "1px solid " + border}, {"padding", "12px"}, {"text-align", "left"}}),
        rule("th", {{"color", text},
                    {"font-weight", "600"},
                    {"border-bottom", "2px solid " + border},
                    {"background-color", "transparent"}}),
    };
    // The editor sheet also carries the title rule, filled from slots 0 and 1, so here the title
    // background follows the editor's chain, editor_bg before global_bg.
    rules += title_rules(bg, text);
    // Hover reuses the code block background and pressed the border colour, so the buttons need no
    // slots of their own.
    rules += {
        rule("QToolButton", {{"background-color", "transparent"},
                             {"color", "#52525b"},
                             {"border", "none"},
                             {"border-radius", "4px"},
                             {"padding", "4px"},
                             {"font-size", "12px"}}),
        rule("QToolButton:hover", {{"background-color", code_bg}, {"color", text}}),
        rule("QToolButton:pressed", {{"background-color", border}}),
    };
    return rules;
}

// Adapts title_rules to the signature that Sheet::expected requires, a single list of slot values.
Rules title_rules_slots(const QStringList &s)
{
    return title_rules(s[0], s[1]);
}

// Needs five slot values. The selected colour goes into four rules, with the active and inactive
// window states spelled out, so a selected row is expected to look the same whether or not its
// window has the focus. The accent appears only in the left edge of the selected item, for example
// "3px solid #2563eb" for Light.
Rules sidebar_rules(const QStringList &s)
{
    const QString &tree_bg = s[0], &text = s[1], &hover = s[2], &selected = s[3], &accent = s[4];
    return {
        rule("QTreeView", {{"background-color", tree_bg},
                           {"border", "none"},
                           {"color", text},
                           {"outline", "0"},
                           {"selection-background-color", "transparent"},
                           {"show-decoration-selected", "0"}}),
        rule("QTreeView::item", {{"padding", "6px"},
                                 {"border-top-right-radius", "6px"},
                                 {"border-bottom-right-radius", "6px"},
                                 {"border-top-left-radius", "0px"},
                                 {"border-bottom-left-radius", "0px"},
                                 {"margin-left", "0px"},
                                 {"margin-right", "4px"},
                                 {"margin-bottom", "0px"}}),
        rule("QTreeView::item:hover", {{"background-color", hover}}),
        rule("QTreeView::item:selected",
             {{"background-color", selected}, {"color", text}, {"border-left", "3px solid " + accent}}),
        rule("QTreeView::item:selected:active", {{"background-color", selected}}),
        rule("QTreeView::item:selected:!active", {{"background-color", selected}}),
        rule("QTreeView::branch:hover", {{"background-color", hover}}),
        rule("QTreeView::branch:selected", {{"background-color", selected}}),
        rule("QTreeView::branch:has-children:!has-siblings:closed, "
             "QTreeView::branch:closed:has-children:has-siblings",
             {{"border-image", "none"}, {"image", "none"}}),
    };
}

// Nothing here depends on the theme. The unused parameter is there only to fit the function
// pointer in Sheet.
Rules splitter_rules(const QStringList &)
{
    return {rule("QSplitter::handle", {{"background-color", "transparent"}, {"height", "0px"}, {"width", "0px"}})};
}

Rules toolbar_rules(const QStringList &s)
{
    // Slot 1 colours both the bottom border and the separators, so the two cannot be given
    // different colours without a third slot in toolbar_sheet.
    const QString &bg = s[0], &border = s[1];
    return {
        rule("QToolBar", {{"background", bg},
                          {"border-bottom", "1px solid " + border},
                          {"spacing", "5px"},
                          {"padding", "5px"},
                          {"border", "none"}}),
        rule("QToolBar::handle", {{"image", "none"}, {"width", "0px"}}),
        rule("QToolBar::separator", {{"background-color", border}, {"width", "1px"}, {"margin", "5px"}}),
    };
}

Rules scrollbar_rules(const QStringList &s)
{
    const QString &handle = s[0], &hover = s[1];
    Rules rules;
    // Both orientations share one set of rules with the two dimensions swapped. The vertical pass
    // gives the bar "width: 12px" and the handle "min-height: 30px"; the horizontal pass gives
    // "height: 12px" and "min-width: 30px".
    for (const auto &[dir, length, thickness] :
         {std::tuple{QString("vertical"), QString("height"), QString("width")},
          std::tuple{QString("horizontal"), QString("width"), QString("height")}}) {
        // Each pass appends five rules, all vertical ones before the horizontal ones. The add-line
        // and sub-line rules shrink the arrow buttons to zero along the bar's length, which leaves
        // only the handle visible.
        rules += {
            rule("QScrollBar:" + dir, {{"border", "none"},
                                       {"background-color", "transparent"},
                                       {thickness, "12px"},
                                       {"margin", "0px 0px 0px 0px"}}),
            rule("QScrollBar::handle:" + dir, {{"background-color", handle},
                                               {"min-" + length, "30px"},
                                               {"border-radius", "6px"},
                                               {"margin", "2px 2px 2px 2px"}}),
            rule("QScrollBar::handle:" + dir + ":hover", {{"background-color", hover}}),
            rule("QScrollBar::add-line:" + dir + ", QScrollBar::sub-line:" + dir,
                 {{length, "0px"}, {"background", "none"}}),
            rule("QScrollBar::add-page:" + dir + ", QScrollBar::sub-page:" + dir, {{"background", "none"}}),
        };
    }
    return rules;
}

Rules search_bar_rules(const QStringList &s)
{
    // The focus colour doubles as the selection background, and selected text takes the field's
    // own background colour, so bg is used twice with different meanings.
    const QString &bg = s[0], &text = s[1], &border = s[2], &focus = s[3];
    return {
        rule("QLineEdit", {{"border", "1px solid " + border},
                           {"border-radius", "15px"},
                           {"padding", "5px 10px"},
                           {"background-color", bg},
                           {"color", text},
                           {"min-width", "200px"},
                           {"selection-background-color", focus},
                           {"selection-color", bg}}),
        rule("QLineEdit:focus", {{"border", "1px solid " + focus}}),
    };
}

Rules title_bar_rules(const QStringList &s)
{
    // The first two selectors match by object name, so they reach a widget only if its objectName
    // is exactly CustomTitleBar or TitleLabel. The button rules are matched by class alone.
    const QString &bg = s[0], &text = s[1], &border = s[2], &hover = s[3], &pressed = s[4];
    return {
        rule("QWidget#CustomTitleBar", {{"background-color", bg}, {"border-bottom", "1px solid " + border}}),
        rule("QLabel#TitleLabel", {{"color", text}, {"font-weight", "bold"}}),
        rule("QToolButton",
             {{"background", "transparent"}, {"border", "none"}, {"border-radius", "4px"}, {"padding", "4px"}}),
        rule("QToolButton:hover", {{"background-color", hover}}),
        rule("QToolButton:pressed", {{"background-color", pressed}}),
    };
}

Rules tab_rules(const QStringList &s)
{
    // The selected tab's bottom border is drawn in the tab's own colour, which is also the pane's
    // background, so tab and page run into each other. That declaration has to come after the
    // "border" shorthand, which would otherwise reset it. Unselected tabs keep a transparent 1px
    // border so that selecting one does not change its size.
    const QString &bg = s[0], &border = s[1], &selected = s[2], &hover = s[3], &text = s[4];
    return {
        rule("QTabWidget::pane", {{"border", "1px solid " + border}, {"background", selected}, {"border-radius", "4px"}}),
        rule("QTabBar::tab", {{"background", bg},
                              {"color", text},
                              {"border", "1px solid transparent"},
                              {"padding", "8px 12px"},
                              {"margin-right", "2px"},
                              {"border-top-left-radius", "4px"},
                              {"border-top-right-radius", "4px"}}),
        rule("QTabBar::tab:hover", {{"background", hover}}),
        rule("QTabBar::tab:selected",
             {{"background", selected}, {"border", "1px solid " + border}, {"border-bottom", "1px solid " + selected}}),
        rule("QTabBar::close-button", {{"image", "url(close.svg)"}, {"subcontrol-position", "right"}}),
    };
}

// ---- Each operation: its custom-colour parameters, its call, and every theme's slot table ----
//
// A slot entry is either a fixed value or "custom|...|fallback": the first custom colour in the
// chain that the caller gave wins, otherwise the fallback.

using Args = QStringList; // custom colours in parameter order; an empty list calls with none at all

// One generator under test. The size of params decides how many arguments call receives and how
// many rows add_rows makes, and its names are the words that resolve recognises in the tables.
// Both function members are plain pointers, so the lambdas stored in call must not capture
// anything. Each table needs as many entries as expected reads from its list.
struct Sheet {
    QStringList params;
    Rules (*expected)(const QStringList &slot_values);
    QString (*call)(const QString &theme, const Args &args);
    QList<QStringList> slot_tables; // one per theme, in the order of `themes`
};

const Sheet editor_sheet{
    {"editor_bg", "text_color", "global_bg"},
    editor_rules,
    [](const QString &t, const Args &a) {
        // An empty list tests the call with the theme name alone; otherwise the list must hold all
        // three colours, with null for those not given. The same split is used in the other sheets
        // that take colours.
        return a.isEmpty() ? ThemeManager::get_editor_style(t) : ThemeManager::get_editor_style(t, a[0], a[1], a[2]);
    },
    {
        {"editor_bg|global_bg|#ffffff", "text_color|#18181b", "#93c5fd", "#000000", "#2563eb", "#f4f4f5", "#e4e4e7"},
        {"editor_bg|#09090b", "text_color|#e4e4e7", "#3b82f6", "#ffffff", "#60a5fa", "#27272a", "#3f3f46"},
        {"editor_bg|#21222c", "text_color|#f8f8f2", "#bd93f9", "#282a36", "#8be9fd", "#44475a", "#6272a4"},
        {"editor_bg|#11111b", "text_color|#cdd6f4", "#45475a", "#cdd6f4", "#cba6f7", "#181825", "#313244"},
        {"#000000", "#FFF8E1", "#FFD700", "#000000", "#FFD700", "#111111", "#333333"},
    },
};

const Sheet title_sheet{
    {"global_bg", "text_color"},
    title_rules_slots,
    [](const QString &t, const Args &a) {
        // In the tables below only Light lets global_bg replace the title background. For Dark, a
        // given global_bg leaves "#09090b" in place while text_color still takes effect, and
        // Midnight Gold ignores both.
        return a.isEmpty() ? ThemeManager::get_title_style(t) : ThemeManager::get_title_style(t, a[0], a[1]);
    },
    {
        {"global_bg|#ffffff", "text_color|#18181b"},
        {"#09090b", "text_color|#e4e4e7"},
        {"#21222c", "text_color|#f8f8f2"},
        {"#11111b", "text_color|#cdd6f4"},
        {"#000000", "#FFD700"},
    },
};

const Sheet sidebar_sheet{
    {"sidebar_bg", "text_color"},
    sidebar_rules,
    [](const QString &t, const Args &a) {
        // Without a sidebar_bg, four of the themes expect a transparent tree. Hover and selection
        // are translucent tints, so they also work on top of a custom background. Midnight Gold
        // has fixed values throughout.
        return a.isEmpty() ? ThemeManager::get_sidebar_style(t) : ThemeManager::get_sidebar_style(t, a[0], a[1]);
    },
    {
        {"sidebar_bg|transparent", "text_color|#18181b", "rgba(0, 0, 0, 0.05)", "rgba(0, 0, 0, 0.1)", "#2563eb"},
        {"sidebar_bg|transparent", "text_color|#e4e4e7", "rgba(255, 255, 255, 0.05)", "rgba(0, 0, 0, 0.2)",
         "#3b82f6"},
        {"sidebar_bg|transparent", "text_color|#f8f8f2", "rgba(255, 255, 255, 0.05)", "rgba(0, 0, 0, 0.2)",
         "#bd93f9"},
        {"sidebar_bg|transparent", "text_color|#cdd6f4", "rgba(255, 255, 255, 0.05)", "rgba(0, 0, 0, 0.2)",
         "#cba6f7"},
        {"#000000", "#FFF8E1", "rgba(255, 215, 0, 0.1)", "rgba(255, 215, 0, 0.2)", "#FFD700"},
    },
};

// The five empty tables are still required, because add_rows and own_rules look up a table for the
// theme before resolving it.
const Sheet splitter_sheet{
    {},
    splitter_rules,
    [](const QString &t, const Args &) { return ThemeManager::get_splitter_style(t); },
    {{}, {}, {}, {}, {}},
};

const Sheet toolbar_sheet{
    {"global_bg"},
    toolbar_rules,
    [](const QString &t, const Args &a) {
        // For the first four themes the fallback background matches that of title_bar_sheet and
        // tab_sheet, so the bars look alike when no global colour is given. Change one and the
        // others no longer match.
        return a.isEmpty() ? ThemeManager::get_toolbar_style(t) : ThemeManager::get_toolbar_style(t, a[0]);
    },
    {
        {"global_bg|#f4f4f5", "#e4e4e7"},
        {"global_bg|#18181b", "#3f3f46"},
        {"global_bg|#282a36", "#6272a4"},
        {"global_bg|#1e1e2e", "#313244"},
        {"#000000", "#333333"},
    },
};

// With no parameters, add_rows makes a single row per theme and the lambda ignores its argument
// list.
const Sheet scrollbar_sheet{
    {},
    scrollbar_rules,
    [](const QString &t, const Args &) { return ThemeManager::get_scrollbar_style(t); },
    {
        {"#cbd5e1", "#94a3b8"},
        {"#3f3f46", "#71717a"},
        {"#6272a4", "#bd93f9"},
        {"#585b70", "#89b4fa"},
        {"#333333", "#FFD700"},
    },
};

const Sheet search_bar_sheet{
    {"global_bg", "text_color"},
    search_bar_rules,
    [](const QString &t, const Args &a) {
        // The generator accepts global_bg, but no table below names it. The rows that pass it
        // therefore prove that it leaves the search bar unchanged.
        return a.isEmpty() ? ThemeManager::get_search_bar_style(t) : ThemeManager::get_search_bar_style(t, a[0], a[1]);
    },
    {
        {"rgba(255, 255, 255, 0.5)", "text_color|#18181b", "rgba(0, 0, 0, 0.1)", "#2563eb"},
        {"rgba(0, 0, 0, 0.2)", "text_color|#e4e4e7", "rgba(255, 255, 255, 0.1)", "#3b82f6"},
        {"rgba(0, 0, 0, 0.2)", "text_color|#f8f8f2", "rgba(255, 255, 255, 0.1)", "#bd93f9"},
        {"rgba(0, 0, 0, 0.2)", "text_color|#cdd6f4", "rgba(255, 255, 255, 0.1)", "#cba6f7"},
        {"rgba(255, 255, 255, 0.05)", "#FFF8E1", "#333333", "#FFD700"},
    },
};

const Sheet title_bar_sheet{
    {"global_bg", "text_color"},
    title_bar_rules,
    [](const QString &t, const Args &a) {
        // Slots 3 and 4 are the hover and pressed tints of the buttons, with pressed the more
        // opaque of the two in each theme.
        return a.isEmpty() ? ThemeManager::get_title_bar_style(t) : ThemeManager::get_title_bar_style(t, a[0], a[1]);
    },
    {
        {"global_bg|#f4f4f5", "text_color|#18181b", "#e4e4e7", "rgba(0, 0, 0, 0.05)", "rgba(0, 0, 0, 0.1)"},
        {"global_bg|#18181b", "text_color|#e4e4e7", "#3f3f46", "rgba(255, 255, 255, 0.1)",
         "rgba(255, 255, 255, 0.15)"},
        {"global_bg|#282a36", "text_color|#f8f8f2", "#6272a4", "rgba(255, 255, 255, 0.1)",
         "rgba(255, 255, 255, 0.15)"},
        {"global_bg|#1e1e2e", "text_color|#cdd6f4", "#313244", "rgba(255, 255, 255, 0.1)",
         "rgba(255, 255, 255, 0.15)"},
        {"#000000", "#FFD700", "#333333", "rgba(255, 215, 0, 0.1)", "rgba(255, 215, 0, 0.2)"},
    },
};

// Each theme's own tab bar: the selected tab in the editor page's colour and the theme's text
// colour; the bar follows the global colour except on Midnight Gold.
const Sheet tab_sheet{
    {"global_bg"},
    tab_rules,
    [](const QString &t, const Args &a) {
        // The third and fifth columns must equal the editor sheet's background and text fallbacks
        // for the same theme; selected_tab_is_the_page compares them.
        return a.isEmpty() ? ThemeManager::get_tab_style(t) : ThemeManager::get_tab_style(t, a[0]);
    },
    {
        {"global_bg|#f4f4f5", "#e4e4e7", "#ffffff", "#e4e4e7", "#18181b"},
        {"global_bg|#18181b", "#3f3f46", "#09090b", "#27272a", "#e4e4e7"},
        {"global_bg|#282a36", "#6272a4", "#21222c", "#44475a", "#f8f8f2"},
        {"global_bg|#1e1e2e", "#313244", "#11111b", "#313244", "#cdd6f4"},
        {"#1a1a1a", "#333333", "#000000", "#333333", "#FFF8E1"},
    },
};

// `given` holds the custom colours that count (null where none was given).
QStringList resolve(const Sheet &sheet, const QStringList &table, const QStringList &given)
{
    // Turns one theme's table into final values, one per entry and in the same order. Take
    // "editor_bg|global_bg|#ffffff": if only global_bg is given as "#123456", editor_bg is skipped
    // as empty and the result is "#123456"; if neither is given, it is "#ffffff".
    QStringList slot_values;
    for (const QString &entry : table) {
        QString value;
        for (const QString &choice : entry.split('|')) {
            const qsizetype param = sheet.params.indexOf(choice);
            // A word that is not a parameter name counts as the literal value and ends the chain,
            // so a fixed entry without any '|' takes the same path. A misspelt parameter name
            // would likewise end up as a colour in the expected sheet.
            if (param < 0) {
                value = choice;
                break;
            }
            // Null and empty strings both count as not given. The list must have one element per
            // parameter, since it is indexed by the parameter's position.
            if (!given[param].isEmpty()) {
                value = given[param];
                break;
            }
        }
        slot_values << value;
    }
    return slot_values;
}

// Fills the table for one sheet. With n parameters a theme gets 1 + (2^n - 1) + 3 rows, so the
// editor's three parameters give 11 rows per theme and 55 in all; a sheet without parameters gets
// one row per theme.
void add_rows(const Sheet &sheet)
{
    // The column names and types must match the QFETCH lines in check, which look them up by name
    // at run time.
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("slot_values");

    const qsizetype n = sheet.params.size();
    // Has n null entries, which differs from an empty list: passed to call it would select the
    // form with arguments, while Args{} selects the form without.
    const QStringList none(n, QString());
    for (qsizetype t = 0; t < themes.size(); ++t) {
        const QString &theme = themes[t];
        const QStringList &table = sheet.slot_tables[t];
        const QStringList own = resolve(sheet, table, none);
        QTest::addRow("%s: no custom colours", qPrintable(theme)) << theme << Args{} << own;
        // Without parameters, the rows below would only repeat the same call.
        if (n == 0)
            continue;

        // Every non-empty combination of given custom colours, the rest passed as absent.
        for (int mask = 1; mask < (1 << n); ++mask) {
            // Bit i of the mask stands for parameter i. For the editor, mask 5 sets bits 0 and 2,
            // so args becomes {"#0E1E2E", null, "#123456"} and the row is named "editor_bg +
            // global_bg" after the theme. Starting at 1 leaves out the case where nothing is
            // given.
            QStringList args = none;
            QStringList names;
            for (qsizetype i = 0; i < n; ++i) {
                if (mask & (1 << i)) {
                    args[i] = custom_value(sheet.params[i]);
                    names << sheet.params[i];
                }
            }
            // The same list goes to the generator and to resolve, so the expected values follow
            // from exactly the colours that are passed.
            QTest::addRow("%s: %s", qPrintable(theme), qPrintable(names.join(" + ")))
                << theme << args << resolve(sheet, table, args);
        }
        // Passes empty strings as real arguments, and expects the same result as leaving them out.
        QTest::addRow("%s: empty custom colours", qPrintable(theme)) << theme << QStringList(n, "") << own;
        // The text contains "; }", which would close the declaration and its rule early if it were
        // pasted into the sheet. The theme's own colours are expected instead.
        QTest::addRow("%s: unreadable custom colours", qPrintable(theme))
            << theme << QStringList(n, "no-such-colour; }") << own;
        // A colour name counts as a valid custom colour and is expected in the sheet as written,
        // "teal", not converted to hex digits.
        const QStringList named(n, "teal");
        QTest::addRow("%s: named custom colours", qPrintable(theme)) << theme << named << resolve(sheet, table, named);
    }
}

// Compares one row. The QtTest macros leave only this function when they fail, which is enough
// because the calling test slots do nothing afterwards.
void check(const Sheet &sheet)
{
    QFETCH(QString, theme);
    QFETCH(QStringList, args);
    QFETCH(QStringList, slot_values);

    const stylesheet_rules::Parsed parsed = stylesheet_rules::parse(sheet.call(theme, args));
    // Tested before the rules, so that malformed text is reported with the parser's message and
    // not as a puzzling difference between rule lists.
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    // Both sides are turned into text lines, so a mismatch shows readable rules.
    QCOMPARE(stylesheet_rules::lines(parsed.rules), stylesheet_rules::lines(sheet.expected(slot_values)));
}

// Builds the expected rules of one sheet inside the application-wide stylesheet. It puts global_bg
// into position 0, so it suits only sheets whose first parameter is global_bg or that have none;
// editor_sheet, which starts with editor_bg, would get the wrong colour replaced. A null global_bg
// leaves the theme's fallback in place.
Rules own_rules(const Sheet &sheet, const QString &theme, const QString &global_bg)
{
    QStringList given(sheet.params.size(), QString());
    if (!given.isEmpty())
        given[0] = global_bg; // the application-wide sheets take at most the global background
    return sheet.expected(resolve(sheet, sheet.slot_tables[themes.indexOf(theme)], given));
}

} // namespace

// QtTest finds the private slots by name and runs the slot with the "_data" suffix first to fill
// the table of its partner. A pair must therefore be renamed together, and a data slot whose name
// matches no test is not used.
class TestThemeStylesheets : public QObject {
    Q_OBJECT
private slots:
    void editor_data() { add_rows(editor_sheet); }
    void editor() { check(editor_sheet); }
    void title_data() { add_rows(title_sheet); }
    void title() { check(title_sheet); }
    void sidebar_data() { add_rows(sidebar_sheet); }
    void sidebar() { check(sidebar_sheet); }
    void splitter_data() { add_rows(splitter_sheet); }
    void splitter() { check(splitter_sheet); }
    void toolbar_data() { add_rows(toolbar_sheet); }
    void toolbar() { check(toolbar_sheet); }
    void scrollbar_data() { add_rows(scrollbar_sheet); }
    void scrollbar() { check(scrollbar_sheet); }
    void search_bar_data() { add_rows(search_bar_sheet); }
    void search_bar() { check(search_bar_sheet); }
    void title_bar_data() { add_rows(title_bar_sheet); }
    void title_bar() { check(title_bar_sheet); }
    void tab_data() { add_rows(tab_sheet); }
    void tab() { check(tab_sheet); }

    void application_sheet_joins_four_texts_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("global_bg");
        for (const QString &theme : themes) {
            // The null string stands for no global background, so each theme is tested once with
            // its own colours and once with a custom one.
            QTest::addRow("%s", qPrintable(theme)) << theme << QString();
            QTest::addRow("%s with global background", qPrintable(theme)) << theme << QString("#123456");
        }
    }
    void application_sheet_joins_four_texts()
    {
        QFETCH(QString, theme);
        QFETCH(QString, global_bg);
        // Joined with nothing between them: each text must end cleanly for the next to parse.
        const QString joined = ThemeManager::get_scrollbar_style(theme) + ThemeManager::get_toolbar_style(theme, global_bg)
                               + ThemeManager::get_splitter_style(theme) + ThemeManager::get_tab_style(theme, global_bg);
        const stylesheet_rules::Parsed parsed = stylesheet_rules::parse(joined);
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        // The expected rules are added in the same order as the joined texts. The scrollbar and
        // splitter sheets have no parameters, so global_bg has no effect on them.
        const Rules expected = own_rules(scrollbar_sheet, theme, global_bg) + own_rules(toolbar_sheet, theme, global_bg)
                               + own_rules(splitter_sheet, theme, global_bg) + own_rules(tab_sheet, theme, global_bg);
        QCOMPARE(stylesheet_rules::lines(parsed.rules), stylesheet_rules::lines(expected));
    }

    void unknown_names_get_light_sheets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        // Differs from a real theme name only in its first letter, which pins down that names are
        // matched with their case.
        QTest::newRow("wrong case") << QString("dark");
        QTest::newRow("unknown") << QString("Solarized");
    }
    void unknown_names_get_light_sheets()
    {
        QFETCH(QString, name);
        for (const Sheet *sheet : {&editor_sheet, &title_sheet, &sidebar_sheet, &splitter_sheet, &toolbar_sheet,
                                   &scrollbar_sheet, &search_bar_sheet, &title_bar_sheet, &tab_sheet}) {
            // Gives each parameter a colour, so an unknown name must not only select Light but
            // also apply custom colours as Light does. For sheets without parameters the list is
            // empty.
            const Args args(sheet->params.size(), "#123456");
            // Compares the raw texts, not parsed rules, so even the layout must be identical to
            // Light's.
            QCOMPARE(sheet->call(name, args), sheet->call("Light", args));
        }
    }

    // The selected tab is drawn in the colours of the page under it, legibly, and the other tabs in
    // the bar's colour: the active tab must never be a white patch on a dark window.
    void selected_tab_is_the_page_data()
    {
        QTest::addColumn<QString>("theme");
        for (const QString &theme : themes)
            QTest::addRow("%s", qPrintable(theme)) << theme;
    }
    void selected_tab_is_the_page()
    {
        QFETCH(QString, theme);
        const qsizetype t = themes.indexOf(theme);
        // The lists of nulls match the parameter counts of the two sheets, one and three, so
        // resolve yields the theme's own colours.
        const QStringList tab = resolve(tab_sheet, tab_sheet.slot_tables[t], QStringList(1, QString()));
        const QStringList page = resolve(editor_sheet, editor_sheet.slot_tables[t], QStringList(3, QString()));
        const QString &bar_bg = tab[0], &selected_bg = tab[2], &text = tab[4];
        // These first checks use only the tables in this file and run before a window is created;
        // the generated sheet comes in with the rendering below.
        QCOMPARE(selected_bg, page[0]);
        QCOMPARE(text, page[1]);
        QVERIFY2(test_support::contrast_ratio(QColor(text), QColor(selected_bg)) >= 4.5, qPrintable(text));

        qApp->setStyleSheet(ThemeManager::get_tab_style(theme));
        QTabWidget tabs;
        tabs.addTab(new QWidget, "Uno");
        tabs.addTab(new QWidget, "Dos");
        tabs.resize(300, 120);
        tabs.show();
        // Waits until the window is really on screen, so that the tabs are styled and laid out
        // before they are grabbed.
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        // Grabs the tab bar alone, so image coordinates start at the bar's corner, the same origin
        // that tabRect uses.
        const QImage bar = tabs.tabBar()->grab().toImage();
        const auto inside = [&](int index) {
            // The tab's border and left padding take up 1 + 12 pixels, so a point 5 pixels in hits
            // plain background, and the vertical centre stays away from the rounded top corners.
            const QRect r = tabs.tabBar()->tabRect(index);
            return bar.pixelColor(r.left() + 5, r.center().y()); // in the padding, clear of corner and text
        };
        // The application stylesheet is shared by all tests in this process. It is cleared before
        // the comparisons because a failing QCOMPARE returns at once; the pixels are already
        // stored in bar.
        qApp->setStyleSheet(QString());
        // QTabWidget makes the first tab added the current one, so index 0 is the selected tab and
        // index 1 an ordinary one.
        QCOMPARE(inside(0), QColor(selected_bg));
        QCOMPARE(inside(1), QColor(bar_bg));
    }

    // Qt's own parser must accept every text: a syntax error makes Qt drop the whole stylesheet.
    void qt_accepts_every_sheet_data()
    {
        QTest::addColumn<QString>("theme");
        for (const QString &theme : themes)
            QTest::addRow("%s", qPrintable(theme)) << theme;
    }
    void qt_accepts_every_sheet()
    {
        QFETCH(QString, theme);
        // Qt reports a stylesheet it cannot parse only as a warning, so this turns such a message
        // into a test failure. It has to be set up before the first setStyleSheet call.
        QTest::failOnWarning(QRegularExpression("Could not parse"));
        const QString g = "#123456", t = "#ABCDEF";

        // The widgets below are the kinds that the selectors address. They all end up as children
        // of this window, which deletes them when it goes out of scope.
        QMainWindow window;
        auto *toolbar = window.addToolBar("Formato");
        toolbar->addAction("B");
        auto *splitter = new QSplitter(&window);
        auto *tree = new QTreeView(splitter);
        auto *tabs = new QTabWidget(splitter);
        auto *editor = new QTextEdit;
        tabs->addTab(editor, "Nota");
        auto *title = new QPlainTextEdit(splitter);
        // The object name must match the "#TitleEdit" selector for the rule to apply, as
        // CustomTitleBar must further down.
        title->setObjectName("TitleEdit");
        auto *search = new QLineEdit(splitter);
        auto *title_bar = new QWidget(splitter);
        title_bar->setObjectName("CustomTitleBar");
        window.setCentralWidget(splitter);

        // Sets the four shared texts on the application in the order used by
        // application_sheet_joins_four_texts; the other sheets go on single widgets.
        qApp->setStyleSheet(ThemeManager::get_scrollbar_style(theme) + ThemeManager::get_toolbar_style(theme, g)
                            + ThemeManager::get_splitter_style(theme) + ThemeManager::get_tab_style(theme, g));
        // An empty editor_bg together with a global colour takes the middle step of the background
        // chain in a real widget.
        editor->setStyleSheet(ThemeManager::get_editor_style(theme, "", t, g));
        title->setStyleSheet(ThemeManager::get_title_style(theme, g, t));
        tree->setStyleSheet(ThemeManager::get_sidebar_style(theme, "#5A5B5C", t));
        search->setStyleSheet(ThemeManager::get_search_bar_style(theme, g, t));
        title_bar->setStyleSheet(ThemeManager::get_title_bar_style(theme, g, t));
        window.resize(600, 400);
        window.show();
        // Qt parses a widget's stylesheet when it polishes the widget; grabbing paints everything.
        window.grab();
        // Removes the application-wide sheet so that it does not style the widgets of later tests.
        qApp->setStyleSheet(QString());
    }

    // The comparison above is only as good as the reader: it must ignore layout and comments and
    // refuse malformed text.
    void reader_ignores_layout_and_comments()
    {
        // The leading comment contains braces, a colon and a semicolon, so a reader that failed to
        // skip it whole would find an extra rule. Repeated blanks and line breaks should shrink to
        // single spaces.
        const auto a = stylesheet_rules::parse("/* x { y: z; } */ A:hover,\n  B  {\n color:  #FFF ;\n border: 1px  solid red; }");
        const auto b = stylesheet_rules::parse("A:hover, B { color: #FFF; border: 1px solid red; }");
        QVERIFY(a.error.isEmpty());
        QCOMPARE(stylesheet_rules::lines(a.rules), stylesheet_rules::lines(b.rules));
        // Equality with b alone would also hold if both results were empty, so this fixes the
        // exact line, including the upper-case digits and the order of the declarations.
        QCOMPARE(stylesheet_rules::lines(a.rules), QStringList{"A:hover, B { color: #FFF; border: 1px solid red; }"});
    }
    void reader_rejects_malformed_text_data()
    {
        QTest::addColumn<QString>("sheet");
        // CSS itself allows the last declaration to go without a semicolon; this reader is
        // stricter and demands one.
        QTest::newRow("missing semicolon") << QString("A { color: red }");
        QTest::newRow("missing colon") << QString("A { color red; }");
        QTest::newRow("unclosed rule") << QString("A { color: red;");
        // This and the trailing text below matter for joined sheets, where leftovers of one text
        // would run into the next.
        QTest::newRow("stray closing brace") << QString("A { color: red; } }");
        QTest::newRow("no selector") << QString("{ color: red; }");
        QTest::newRow("text after rules") << QString("A { color: red; } B");
        QTest::newRow("unterminated comment") << QString("A { color: red; } /* ");
    }
    void reader_rejects_malformed_text()
    {
        QFETCH(QString, sheet);
        // Requires only that some error is reported; its wording can change freely.
        QVERIFY(!stylesheet_rules::parse(sheet).error.isEmpty());
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the code moc generates for it must be
// included here, after the class definition it depends on.
TANDU_TEST_MAIN(TestThemeStylesheets)
#include "test_theme_stylesheets.moc"
