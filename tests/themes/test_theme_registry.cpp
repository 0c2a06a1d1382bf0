/*
 * Pins the colours, the key order, the class relations and the name lookup of the themes to values
 * written out by hand. The tables below are tied together by position: entry t of own_palettes,
 * syntax_maps and code_backgrounds belongs to entry t of themes, and the _data slots join them by
 * that index into one row per case. The test slots then ask ThemeManager by name and compare. An
 * intended change of a theme therefore has to be made in its table here as well.
 */
#include "test_support.h"

#include "app/themes/anuppuccin_theme.h"
#include "app/themes/dark_theme.h"
#include "app/themes/dracula_theme.h"
#include "app/themes/fixed_colors.h"
#include "app/themes/light_theme.h"
#include "app/themes/midnight_gold_theme.h"
#include "app/themes/theme_manager.h"
#include "app/themes/theme_registry.h"

#include <QMetaEnum>

namespace {

// Spelling and order both count: the names are looked up exactly as written, and their positions
// index the three tables below without a bounds check. A new theme needs an entry at the same
// position in each of them.
const QStringList themes{"Light", "Dark", "Dracula", "AnuPpuccin", "Midnight Gold"};

// The thirteen roles a theme sets, in the order it sets them.
const QList<QPalette::ColorRole> theme_roles{
    QPalette::Window,     QPalette::WindowText, QPalette::Base,       QPalette::AlternateBase, QPalette::ToolTipBase,
    QPalette::ToolTipText, QPalette::Text,      QPalette::Button,     QPalette::ButtonText,    QPalette::BrightText,
    QPalette::Link,       QPalette::Highlight,  QPalette::HighlightedText,
};
// Counts positions in theme_roles and in a row of own_palettes, not values of QPalette::ColorRole:
// position 0 is Window here, while Qt's own role 0 is WindowText.
constexpr int window_role = 0;
// Positions that follow a text colour passed to get_palette. BrightText (9) and HighlightedText
// (12) are left out, so they must keep the theme's own colour even then.
const QList<int> text_roles{1, 5, 6, 8}; // WindowText, ToolTipText, Text, ButtonText

// One row per theme, its columns in the order of theme_roles: column 2 of the first row makes
// Light's Base #ffffff. Letter case is free here because palette_roles compares parsed colours,
// whereas the texts in syntax_maps are compared letter by letter.
const QList<QStringList> own_palettes{
    {"#f4f4f5", "#18181b", "#ffffff", "#f4f4f5", "#ffffff", "#18181b", "#18181b", "#e4e4e7", "#18181b", "#dc2626",
     "#2563eb", "#2563eb", "#ffffff"},
    {"#18181b", "#e4e4e7", "#27272a", "#3f3f46", "#18181b", "#e4e4e7", "#e4e4e7", "#27272a", "#e4e4e7", "#ef4444",
     "#60a5fa", "#3b82f6", "#ffffff"},
    {"#282a36", "#f8f8f2", "#44475a", "#6272a4", "#282a36", "#f8f8f2", "#f8f8f2", "#44475a", "#f8f8f2", "#ff5555",
     "#8be9fd", "#bd93f9", "#282a36"},
    {"#11111b", "#cdd6f4", "#1e1e2e", "#313244", "#181825", "#cdd6f4", "#cdd6f4", "#1e1e2e", "#cdd6f4", "#f38ba8",
     "#89b4fa", "#cba6f7", "#1e1e2e"},
    {"#000000", "#FFF8E1", "#0a0a0a", "#1a1a1a", "#1a1a1a", "#FFF8E1", "#FFF8E1", "#1a1a1a", "#FFF8E1", "#FFD700",
     "#FFD700", "#FFD700", "#000000"},
};

// Keys and colour texts in the order each theme lists them.
const QList<QList<std::pair<QString, QString>>> syntax_maps{
    {{"keyword", "#db2777"}, {"keyword_pseudo", "#7c3aed"}, {"string", "#ca8a04"}, {"comment", "#a1a1aa"},
     {"function", "#16a34a"}, {"class", "#2563eb"}, {"number", "#a21caf"}, {"operator", "#18181b"},
     {"decorator", "#9333ea"}, {"default", "#18181b"}, {"inline_code", "#ea580c"}, {"highlight_bg", "#fef08a"},
     {"highlight_text", "#000000"}},
    {{"keyword", "#f472b6"}, {"keyword_pseudo", "#c084fc"}, {"string", "#facc15"}, {"comment", "#71717a"},
     {"function", "#4ade80"}, {"class", "#60a5fa"}, {"number", "#e879f9"}, {"decorator", "#9333ea"},
     {"default", "#e4e4e7"}, {"inline_code", "#fb923c"}, {"highlight_bg", "#facc15"}, {"highlight_text", "#000000"}},
    {{"keyword", "#ff79c6"}, {"keyword_pseudo", "#bd93f9"}, {"string", "#f1fa8c"}, {"comment", "#6272a4"},
     {"function", "#50fa7b"}, {"class", "#8be9fd"}, {"number", "#bd93f9"}, {"operator", "#ff79c6"},
     {"decorator", "#bd93f9"}, {"default", "#f8f8f2"}, {"inline_code", "#f1fa8c"}, {"highlight_bg", "#f1fa8c"},
     {"highlight_text", "#282a36"}},
    {{"keyword", "#cba6f7"}, {"keyword_pseudo", "#f5c2e7"}, {"string", "#a6e3a1"}, {"comment", "#6c7086"},
     {"function", "#89b4fa"}, {"class", "#f9e2af"}, {"number", "#fab387"}, {"decorator", "#f5e0dc"},
     {"default", "#cdd6f4"}, {"inline_code", "#f38ba8"}, {"highlight_bg", "#fab387"}, {"highlight_text", "#1e1e2e"}},
    {{"keyword", "#FFD700"}, {"keyword_pseudo", "#FFB300"}, {"string", "#F0E68C"}, {"comment", "#666666"},
     {"function", "#FFF8E1"}, {"class", "#FFD700"}, {"number", "#DAA520"}, {"decorator", "#B8860B"},
     {"default", "#FFF8E1"}, {"inline_code", "#FFD700"}, {"highlight_bg", "#333333"}, {"highlight_text", "#FFD700"}},
};

// Dark's #52525b does not occur in its row of own_palettes, so this colour cannot be worked out
// from the palette and has a table of its own.
const QStringList code_backgrounds{"#f4f4f5", "#52525b", "#44475a", "#181825", "#1a1a1a"};

// Writes the alpha as well, so "#f4f4f5" becomes "#fff4f4f5" and a colour that differs only in its
// opacity does not pass as equal.
QString hex(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

} // namespace

// The object has no fields and the slots share only the constant tables above, so a slot can be
// run alone by giving its name on the command line.
class TestThemeRegistry : public QObject {
    Q_OBJECT
private slots:
    // Both ways of naming the manager must give the same list, and the comparison covers the order
    // too, which the tables here rely on.
    void lists_the_five_themes_in_order()
    {
        QCOMPARE(ThemeManager::get_available_themes(), themes);
        QCOMPARE(theme_registry::ThemeManager::get_available_themes(), themes);
    }

    void each_name_finds_its_own_theme()
    {
        for (const QString &name : themes) {
            // Has to stay a reference: the check at the end of the loop compares addresses, and a
            // copy would have an address of its own. Comparing the name first catches a theme that
            // is filed under the name of another.
            const BaseTheme &theme = theme_registry::ThemeManager::get_theme(name);
            QCOMPARE(theme.name(), name);
            // One shared instance per theme.
            QCOMPARE(&theme_registry::ThemeManager::get_theme(name), &theme);
        }
    }

    // The lookup folds no case and trims no blanks: "light" and " Dark" are as unknown as
    // "Solarized". An empty and a null QString have rows of their own because Qt can tell them
    // apart although they compare equal.
    void unknown_names_fall_back_to_light_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString("");
        QTest::newRow("absent") << QString();
        QTest::newRow("wrong case") << QString("light");
        QTest::newRow("wrong case, two words") << QString("midnight gold");
        QTest::newRow("padded") << QString(" Dark");
        QTest::newRow("unknown") << QString("Solarized");
    }
    // Each getter takes the name itself, so each one is checked for the fallback and not only
    // get_theme. For the theme and its colours the addresses are compared: an unknown name must
    // give Light's own object, not merely one with equal contents. The colour #f4f4f5 appears
    // twice because Light uses it both for its window and behind code.
    void unknown_names_fall_back_to_light()
    {
        QFETCH(QString, name);
        QCOMPARE(&theme_registry::ThemeManager::get_theme(name), &theme_registry::ThemeManager::get_theme("Light"));
        QCOMPARE(hex(ThemeManager::get_palette(name).color(QPalette::Window)), hex(QColor("#f4f4f5")));
        QCOMPARE(ThemeManager::get_syntax_colors(name), ThemeManager::get_syntax_colors("Light"));
        QCOMPARE(ThemeManager::get_code_bg_color(name), QColor("#f4f4f5"));
        QCOMPARE(&ThemeManager::get_colors(name), &ThemeManager::get_colors("Light"));
    }

    // Inheritance decides which stylesheets a theme shares: Midnight Gold takes Dark's splitter,
    // every theme Light's generators and tab bar.
    void themes_derive_as_designed()
    {
        // A reference to the function, as a short name for the calls below. The type can be
        // deduced only as long as get_theme has no overloads.
        const auto &registry = theme_registry::ThemeManager::get_theme;
        // The casts work on pointers, so a theme of another class gives null and a plain test
        // failure; a cast on the reference would throw instead.
        QVERIFY(dynamic_cast<const LightTheme *>(&registry("Light")));
        QVERIFY(!dynamic_cast<const DarkTheme *>(&registry("Light")));
        QVERIFY(dynamic_cast<const LightTheme *>(&registry("Dark")));
        QVERIFY(dynamic_cast<const DraculaTheme *>(&registry("Dracula")));
        // The negative checks matter as much as the positive ones: below DarkTheme, Dracula would
        // silently take over whatever Dark overrides and it does not override itself. The same
        // goes for AnuPpuccin.
        QVERIFY(!dynamic_cast<const DarkTheme *>(&registry("Dracula")));
        QVERIFY(dynamic_cast<const AnuPpuccinTheme *>(&registry("AnuPpuccin")));
        QVERIFY(!dynamic_cast<const DarkTheme *>(&registry("AnuPpuccin")));
        QVERIFY(dynamic_cast<const DarkTheme *>(&registry("Midnight Gold")));
        QVERIFY(dynamic_cast<const MidnightGoldTheme *>(&registry("Midnight Gold")));
    }

    // Gives six rows for each theme: no colours passed, empty ones, unreadable ones, both colours,
    // and each of the two alone. In the first three the theme's own palette is expected unchanged.
    void palette_roles_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("global_bg");
        QTest::addColumn<QString>("text_color");
        QTest::addColumn<QStringList>("expected");
        for (qsizetype t = 0; t < themes.size(); ++t) {
            const QString &theme = themes[t];
            const QStringList &own = own_palettes[t];
            // Midnight Gold keeps its own colours whatever is passed, so its expected lists stay
            // equal to own in all six rows.
            const bool fixed = theme == "Midnight Gold";
            QTest::addRow("%s: own colours", qPrintable(theme)) << theme << QString() << QString() << own;
            QTest::addRow("%s: empty colours", qPrintable(theme)) << theme << QString("") << QString("") << own;
            // "#12345" has five digits, a length QColor does not read, so a malformed value has to
            // count like one that was not given.
            QTest::addRow("%s: unreadable colours", qPrintable(theme))
                << theme << QString("#12345") << QString("not a colour") << own;

            // Three copies of the theme's row, changed only where a passed colour takes effect.
            // For Light, global_only turns Window from #f4f4f5 into #123456 and leaves WindowText
            // at #18181b; text_only does the reverse, with #abcdef at positions 1, 5, 6 and 8. The
            // table itself is not touched, since writing to a QStringList copy detaches it.
            QStringList both = own, global_only = own, text_only = own;
            if (!fixed) {
                both[window_role] = global_only[window_role] = "#123456";
                for (int role : text_roles)
                    both[role] = text_only[role] = "#abcdef";
            }
            QTest::addRow("%s: global and text", qPrintable(theme)) << theme << QString("#123456")
                                                                    << QString("#abcdef") << both;
            QTest::addRow("%s: global only", qPrintable(theme)) << theme << QString("#123456") << QString() << global_only;
            QTest::addRow("%s: text only", qPrintable(theme)) << theme << QString() << QString("#abcdef") << text_only;
        }
    }
    // Checks every role in the three colour groups, not only the thirteen a theme sets: a role
    // outside theme_roles must still have the colour of a fresh QPalette. A theme that started to
    // set a further role would fail here until theme_roles and own_palettes knew it.
    void palette_roles()
    {
        QFETCH(QString, theme);
        QFETCH(QString, global_bg);
        QFETCH(QString, text_color);
        QFETCH(QStringList, expected);

        // Asks isNull and not isEmpty on purpose of the rows: only "own colours" has two null
        // strings and takes the call without colours, while "empty colours" must reach the call
        // with them.
        const QPalette palette = global_bg.isNull() && text_color.isNull()
                                     ? ThemeManager::get_palette(theme)
                                     : ThemeManager::get_palette(theme, global_bg, text_color);
        const QPalette untouched;
        for (int group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const auto g = QPalette::ColorGroup(group);
            for (int r = 0; r < QPalette::NColorRoles; ++r) {
                const auto role = QPalette::ColorRole(r);
                // The position picks the expected text: Base is at 2, so for Light it gives
                // #ffffff. For a role the theme does not set, indexOf gives -1 and the fresh
                // palette decides.
                const qsizetype i = theme_roles.indexOf(role);
                const QString want = i >= 0 ? hex(QColor(expected[i])) : hex(untouched.color(g, role));
                // Compared by hand so that the message can name the role and the group; a plain
                // QCOMPARE would show two colours without their place. QFAIL leaves the slot, so a
                // row reports its first difference only.
                if (hex(palette.color(g, role)) != want) {
                    QFAIL(qPrintable(QString("%1 in group %2: %3, expected %4")
                                         .arg(QMetaEnum::fromType<QPalette::ColorRole>().valueToKey(r),
                                              QMetaEnum::fromType<QPalette::ColorGroup>().valueToKey(group),
                                              hex(palette.color(g, role)), want)));
                }
            }
        }
    }

    // Splits each map into two parallel lists, keys[i] belonging to colours[i], so a wrong order
    // of keys and a wrong colour fail at different checks.
    void syntax_colors_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("colours");
        for (qsizetype t = 0; t < themes.size(); ++t) {
            QStringList keys, colours;
            for (const auto &[key, colour] : syntax_maps[t]) {
                keys << key;
                colours << colour;
            }
            QTest::addRow("%s", qPrintable(themes[t])) << themes[t] << keys << colours;
        }
    }
    void syntax_colors()
    {
        QFETCH(QString, theme);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, colours);

        const SyntaxColors map = ThemeManager::get_syntax_colors(theme);
        QCOMPARE(map.keys(), keys); // order included
        QStringList actual;
        for (const auto &[key, colour] : map)
            actual << colour;
        QCOMPARE(actual, colours); // exact text, upper-case digits included

        // A key the theme lacks ("operator" in three themes, anything unknown) gets "default".
        const QString fallback = colours[keys.indexOf("default")];
        // Gives -1 where the theme lists no operator. Dracula has it at 7 and must answer #ff79c6,
        // not its default #f8f8f2. Light lists one too, but in the same colour as its default, so
        // Dracula's row alone shows that a listed operator wins over the fallback.
        const qsizetype op = keys.indexOf("operator");
        QCOMPARE(map.color("operator"), op >= 0 ? colours[op] : fallback);
        QCOMPARE(map.color("no_such_kind"), fallback);
        // find does not fall back as color does: it gives an empty optional, so a caller can tell
        // a missing key from one that has the default colour.
        QCOMPARE(map.find("no_such_kind"), std::nullopt);
        QCOMPARE(map.color("keyword"), colours[keys.indexOf("keyword")]);
    }

    // contains answers for the theme's own entries alone, while color also answers for missing
    // ones. Adding an operator to Dark fails here even if its colour is the same as the default.
    void dark_operators_take_the_default_colour()
    {
        const SyntaxColors dark = ThemeManager::get_syntax_colors("Dark");
        QVERIFY(!dark.contains("operator"));
        QCOMPARE(dark.color("operator"), QString("#e4e4e7"));
    }

    // Each role goes into a stylesheet or a painter as it is: an empty or misspelt value would
    // silently draw the surface in Qt's defaults, so every role of every theme must be a colour.
    void every_colour_role_is_a_colour_data()
    {
        QTest::addColumn<QString>("theme");
        for (const QString &theme : themes)
            QTest::addRow("%s", qPrintable(theme)) << theme;
        // The null name stands for the colours that belong to no theme. The test slot must branch
        // on it before asking ThemeManager, where such a name would quietly give Light.
        QTest::newRow("fixed colours") << QString();
    }
    // Gathers the roles in two lists, since texts and QColor values need different checks, and
    // then runs over both. The lists are written by hand, so a role added to one of the structures
    // is checked only once it is entered here. The labels serve the failure message alone.
    void every_colour_role_is_a_colour()
    {
        QFETCH(QString, theme);
        QList<std::pair<const char *, QString>> texts;
        QList<std::pair<const char *, QColor>> colours;
        if (theme.isEmpty()) {
            const FixedColors &f = fixed_colors();
            const SplashColors &sp = f.splash;
            const SetupColors &st = f.setup;
            const DocumentColors &d = f.document;
            texts = {{"splash.background", sp.background}, {"splash.border", sp.border}, {"splash.text", sp.text},
                     {"splash.status_text", sp.status_text}, {"splash.logo_text", sp.logo_text},
                     {"splash.bar", sp.bar}, {"splash.bar_chunk", sp.bar_chunk},
                     {"setup.background", st.background}, {"setup.text", st.text}, {"setup.label", st.label},
                     {"setup.title", st.title}, {"setup.subtitle", st.subtitle}, {"setup.version", st.version},
                     {"setup.choice", st.choice}, {"setup.choice_border", st.choice_border},
                     {"setup.choice_text", st.choice_text}, {"setup.choice_hover", st.choice_hover},
                     {"setup.choice_hover_border", st.choice_hover_border},
                     {"setup.choice_pressed", st.choice_pressed}, {"setup.field", st.field},
                     {"setup.field_border", st.field_border}, {"setup.field_text", st.field_text},
                     {"setup.action", st.action}, {"setup.action_text", st.action_text},
                     {"setup.action_hover", st.action_hover}, {"setup.secondary_action", st.secondary_action},
                     {"swatch.border", f.swatch.border}, {"swatch.text_on_light", f.swatch.text_on_light},
                     {"swatch.text_on_dark", f.swatch.text_on_dark}, {"document.table_border", d.table_border},
                     {"document.code_border", d.code_border}, {"document.code_background", d.code_background},
                     {"document.inline_code", d.inline_code}, {"document.link", d.link},
                     {"document.quote_border", d.quote_border}, {"document.quote_text", d.quote_text},
                     {"document.page_background", d.page_background}, {"document.page_text", d.page_text}};
            // These entries share one label, so on a failure it is the printed value that tells
            // which colour is meant.
            for (const auto &[key, value] : d.code)
                texts.append({"document.code", value});
            colours = {{"splash.shadow", sp.shadow}, {"swatch.initial_background", f.swatch.initial_background},
                       {"swatch.initial_text", f.swatch.initial_text},
                       {"unthemed_code_background", f.unthemed_code_background}};
        } else {
            const ThemeColors &c = ThemeManager::get_colors(theme);
            texts = {{"card.background", c.card.background}, {"card.border", c.card.border},
                     {"card.title", c.card.title}, {"card.message", c.card.message}, {"accent", c.accent},
                     {"accent_text", c.accent_text}, {"controls.background", c.controls.background},
                     {"controls.text", c.controls.text}, {"controls.border", c.controls.border},
                     {"controls.hover", c.controls.hover}, {"controls.groove", c.controls.groove},
                     {"controls.hint", c.controls.hint},
                     {"controls.file_button.background", c.controls.file_button.background},
                     {"controls.file_button.text", c.controls.file_button.text},
                     {"controls.file_button.hover", c.controls.file_button.hover},
                     {"title_bar.window_button_hover", c.title_bar.window_button_hover},
                     {"title_bar.window_button_pressed", c.title_bar.window_button_pressed},
                     {"title_bar.close_hover", c.title_bar.close_hover},
                     {"title_bar.close_pressed", c.title_bar.close_pressed},
                     {"title_bar.close_text", c.title_bar.close_text},
                     {"title_bar.small_button_hover", c.title_bar.small_button_hover},
                     {"title_bar.search_border", c.title_bar.search_border},
                     {"title_bar.search_background", c.title_bar.search_background},
                     {"title_bar.search_focus_border", c.title_bar.search_focus_border},
                     {"title_bar.search_focus_background", c.title_bar.search_focus_background},
                     {"tabs.close_text", c.tabs.close_text},
                     {"tabs.close_hover_background", c.tabs.close_hover_background},
                     {"tabs.close_hover_text", c.tabs.close_hover_text},
                     {"tabs.close_pressed_background", c.tabs.close_pressed_background},
                     {"editor.status_text", c.editor.status_text}, {"editor.folder_text", c.editor.folder_text},
                     {"editor.copy_button_text", c.editor.copy_button_text},
                     {"pdf_page.background", c.pdf_page.background}, {"pdf_page.text", c.pdf_page.text},
                     {"pdf_page.border", c.pdf_page.border}};
            // The first entry spells out std::pair and so fixes the element type for the plain
            // braces after it. Each button kind adds four required colours and up to two optional
            // ones under the same label.
            for (const auto &[role, b] : {std::pair{"primary", c.buttons.primary}, {"danger", c.buttons.danger},
                                          {"normal", c.buttons.normal}}) {
                texts.append({role, b.background});
                texts.append({role, b.text});
                texts.append({role, b.hover});
                texts.append({role, b.pressed});
                // Border colours may be empty: no border, or the border kept when pressed.
                for (const QString &optional : {b.border, b.pressed_border}) {
                    // An empty text is no valid colour name and would fail the check below, so
                    // optional borders join the list only when they are set.
                    if (!optional.isEmpty())
                        texts.append({role, optional});
                }
            }
            colours = {{"card.shadow", c.card.shadow},
                       {"editor.image_placeholder", c.editor.image_placeholder},
                       {"editor.image_placeholder_text", c.editor.image_placeholder_text},
                       {"editor.find_match", c.editor.find_match},
                       {"editor.find_current", c.editor.find_current},
                       {"highlighter.header_link", c.highlighter.header_link},
                       {"highlighter.active_marker", c.highlighter.active_marker},
                       {"highlighter.fence", c.highlighter.fence},
                       {"highlighter.code_on_dark", c.highlighter.code_on_dark},
                       {"highlighter.misspelt", c.highlighter.misspelt}};
            for (const QColor &heading : c.highlighter.headings)
                colours.append({"highlighter.headings", heading});
            colours.append({"blocks.quote_bar", c.blocks.quote_bar});
            colours.append({"blocks.front_matter_text", c.blocks.front_matter_text});
            colours.append({"blocks.front_matter_fill", c.blocks.front_matter_fill});
            for (const QColor &callout : c.blocks.callouts)
                colours.append({"blocks.callouts", callout});
            // A number and not a colour, so it fits neither list. It is a fraction with both ends
            // excluded: 0.2 passes, while 0, which would leave the fill invisible, and 0.5 fail.
            QVERIFY(c.blocks.callout_fill_alpha > 0 && c.blocks.callout_fill_alpha < 0.5);
        }
        // QColor does not read the rgba(...) form of stylesheets, so those texts need a pattern.
        // It asks for one space after each comma and an alpha of 0, 1 or a decimal fraction:
        // "rgba(239, 68, 68, 0.2)" and an alpha of ".5" match, "1.0" or a percentage does not.
        static const QRegularExpression rgba(
            QStringLiteral("^rgba\\(\\d{1,3}, \\d{1,3}, \\d{1,3}, (0|1|0?\\.\\d+)\\)$"));
        for (const auto &[role, value] : texts) {
            QVERIFY2(QColor::isValidColorName(value) || rgba.match(value).hasMatch(),
                     qPrintable(role + (": " + value)));
        }
        // A QColor that was never set, or was built from an unreadable text, is invalid. It has no
        // useful value to print, so the message is the role alone.
        for (const auto &[role, value] : colours)
            QVERIFY2(value.isValid(), role);
    }

    void code_background_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("colour");
        for (qsizetype t = 0; t < themes.size(); ++t)
            QTest::addRow("%s", qPrintable(themes[t])) << themes[t] << code_backgrounds[t];
    }
    // The five expected colours all differ, so a theme that wrongly answered with Light's or
    // another theme's background would be noticed.
    void code_background()
    {
        QFETCH(QString, theme);
        QFETCH(QString, colour);
        QCOMPARE(ThemeManager::get_code_bg_color(theme), QColor(colour));
    }
};

// The generated main makes the test object after the application object, so the latter exists
// while the slots run and outlives the test object. The moc output has to follow the class it
// describes.
TANDU_TEST_MAIN(TestThemeRegistry)
#include "test_theme_registry.moc"
