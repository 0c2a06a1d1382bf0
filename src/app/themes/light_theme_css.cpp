// The stylesheet generators shared by every theme. In each template %1, %2, ... are the generator's
// parameters in order; QString::arg with several arguments fills them in one pass, so a value is
// never scanned again for placeholders. "100%" in the templates is not a placeholder.
#include "app/themes/light_theme.h"

// Three texts are joined in order: the page and HTML rules, the title rule from
// _generate_title_css, and the copy button rules. Some colours are fixed in the template and
// follow no parameter: the greys of h5, h6 and blockquote text, the text of pre, and both colours
// of code. With Midnight Gold's values, accent_color #FFD700 goes to %5 and colours links and the
// blockquote bar, while border_color #333333 goes to %7 and draws the pre frame, the hr line and
// the table lines.
QString LightTheme::_generate_editor_css(const QString &bg_color, const QString &text_color, const QString &sel_bg,
                                         const QString &sel_text, const QString &accent_color,
                                         const QString &code_bg, const QString &border_color)
{
    // Only NoteEditor and the QToolButton rules (the copy buttons over code blocks) match widgets;
    // the HTML element rules style the PDF export, which reuses this text.
    const QString head = QStringLiteral(R"(
NoteEditor {
    padding-left: 0px;
    padding-right: 0px;
    padding-top: 0px;
    padding-bottom: 10px;
    background-color: %1;
    color: %2;
    selection-background-color: %3;
    selection-color: %4;
    border: none;
}

/* Markdown as HTML */
h1 {
    font-size: 28px;
    color: %2;
    font-weight: 600;
    margin-top: 30px;
    margin-bottom: 15px;
    letter-spacing: -0.5px;
}
h2 {
    font-size: 24px;
    color: %2;
    font-weight: 600;
    margin-top: 25px;
    margin-bottom: 12px;
    letter-spacing: -0.3px;
}
h3 {
    font-size: 20px;
    color: %2;
    font-weight: 600;
    margin-top: 20px;
    margin-bottom: 10px;
}
h4 {
    font-size: 18px;
    color: %2;
    font-weight: 600;
    margin-top: 18px;
}
h5 {
    font-size: 16px;
    font-weight: 600;
    font-style: italic;
    color: #a1a1aa;
}
h6 {
    font-size: 14px;
    font-weight: 600;
    font-style: italic;
    color: #71717a;
}
blockquote {
    border-left: 3px solid %5;
    padding-left: 15px;
    color: #52525b;
    margin-left: 5px;
    font-style: italic;
}
ul, ol {
    margin-left: 20px;
    color: %2;
}
li {
    margin-bottom: 8px;
    line-height: 1.6;
}
pre {
    background-color: %6;
    border: 1px solid %7;
    padding: 15px;
    border-radius: 8px;
    color: #e4e4e7;
    font-family: Consolas, "JetBrains Mono", monospace;
    line-height: 1.5;
}
code {
    background-color: #2e2e31;
    padding: 2px 6px;
    border-radius: 4px;
    font-family: Consolas, "JetBrains Mono", monospace;
    color: #fb923c;
}
a {
    color: %5;
    text-decoration: none;
}
img {
    max-width: 100%;
    border-radius: 8px;
    margin-top: 20px;
    margin-bottom: 20px;
}
hr {
    border: none;
    background-color: %7;
    height: 1px;
    margin-top: 40px;
    margin-bottom: 40px;
}
table {
    border-collapse: separate;
    border-spacing: 0;
    width: 100%;
    margin-top: 20px;
    margin-bottom: 20px;
}
th, td {
    border-bottom: 1px solid %7;
    padding: 12px;
    text-align: left;
}
th {
    color: %2;
    font-weight: 600;
    border-bottom: 2px solid %7;
    background-color: transparent;
}
)")
                             .arg(bg_color, text_color, sel_bg, sel_text, accent_color, code_bg, border_color);

    // This text has its own arg call, so its slots count from 1 again: %1 is code_bg, %2
    // text_color and %3 border_color, unlike in head. Midnight Gold's buttons thus turn #111111 on
    // hover and #333333 when pressed. The pressed rule has to follow the hover rule, because a
    // button held down under the mouse matches both with equal weight and the later one wins.
    const QString tail = QStringLiteral(R"(
/* Copy buttons over code blocks */
QToolButton {
    background-color: transparent;
    color: #52525b;
    border: none;
    border-radius: 4px;
    padding: 4px;
    font-size: 12px;
}
QToolButton:hover {
    background-color: %1;
    color: %2;
}
QToolButton:pressed {
    background-color: %3;
}
)")
                             .arg(code_bg, text_color, border_color);

    // Each part has its slots filled before the join. Joining the raw templates and calling arg
    // once would give %1 the same value in all three, and the copy buttons would hover in bg_color
    // instead of code_bg.
    return head + _generate_title_css(bg_color, text_color) + tail;
}

// Used in two ways: _generate_editor_css embeds the rule in the editor's sheet, and a theme's
// get_title_style can return it alone, perhaps with other colours. A change here therefore shows
// up in both texts.
QString LightTheme::_generate_title_css(const QString &bg_color, const QString &text_color)
{
    // The selector needs both the class and the object name TitleEdit; if the widget's object name
    // changes, the rule stops matching without any error. The name also makes it more specific
    // than a plain QPlainTextEdit rule in the same sheet, so these values win wherever that rule
    // stands.
    return QStringLiteral(R"(
QPlainTextEdit#TitleEdit {
    font-size: 32px;
    font-weight: 700;
    border: none;
    background-color: %1;
    color: %2;
    padding-left: 0px;
    padding-right: 0px;
    padding-top: 10px;
    padding-bottom: 0px;
    margin-bottom: 0px;
}
)")
        .arg(bg_color, text_color);
}

// The hover rule comes before the selected rule on purpose: a selected row under the mouse matches
// both with equal weight, and the later one keeps selected_bg. The branch rules repeat the two
// fills so that the tint also covers the indentation to the left of the item. text_color serves
// normal and selected rows alike, so it must be readable on tree_bg and on both fills.
QString LightTheme::_generate_sidebar_css(const QString &tree_bg, const QString &text_color, const QString &hover_bg,
                                          const QString &selected_bg, const QString &accent_border)
{
    // The selected row keeps its tint with or without focus, carries an accent bar on the left and
    // rounds only its right corners; closed branches draw no arrow.
    return QStringLiteral(R"(
QTreeView {
    background-color: %1;
    border: none;
    color: %2;
    outline: 0;
    selection-background-color: transparent;
    show-decoration-selected: 0;
}
QTreeView::item {
    padding: 6px;
    border-top-right-radius: 6px;
    border-bottom-right-radius: 6px;
    border-top-left-radius: 0px;
    border-bottom-left-radius: 0px;
    margin-left: 0px;
    margin-right: 4px;
    margin-bottom: 0px;
}
QTreeView::item:hover {
    background-color: %3;
}
QTreeView::item:selected {
    background-color: %4;
    color: %2;
    border-left: 3px solid %5;
}
QTreeView::item:selected:active {
    background-color: %4;
}
QTreeView::item:selected:!active {
    background-color: %4;
}
QTreeView::branch:hover {
    background-color: %3;
}
QTreeView::branch:selected {
    background-color: %4;
}
QTreeView::branch:has-children:!has-siblings:closed,
QTreeView::branch:closed:has-children:has-siblings {
    border-image: none;
    image: none;
}
)")
        .arg(tree_bg, text_color, hover_bg, selected_bg, accent_border);
}

// Both sizes are needed because a handle's thickness is its width in a horizontal splitter and its
// height in a vertical one. There are no slots, so the text is the same for each theme that uses
// it.
QString LightTheme::_generate_splitter_css()
{
    // Invisible handles that take no space.
    return QStringLiteral(R"(
QSplitter::handle {
    background-color: transparent;
    height: 0px;
    width: 0px;
}
)");
}

// The border parameter is still needed, since the separators take their colour from it. Midnight
// Gold passes #000000 and #333333 and gets a plain black bar with grey separators 1px wide and 5px
// clear of their neighbours.
QString LightTheme::_generate_toolbar_css(const QString &bg, const QString &border)
{
    // The closing "border: none" wins over the bottom border: toolbars have no border, and the
    // border colour shows only in the separators.
    return QStringLiteral(R"(
QToolBar {
    background: %1;
    border-bottom: 1px solid %2;
    spacing: 5px;
    padding: 5px;
    border: none;
}
QToolBar::handle {
    image: none;
    width: 0px;
}
QToolBar::separator {
    background-color: %2;
    width: 1px;
    margin: 5px;
}
)")
        .arg(bg, border);
}

// The vertical and horizontal halves mirror each other and share both slots, so a change to one
// needs its twin in the other. A 12px bar less a 2px margin on each side leaves a handle 8px
// thick, and the 30px minimum keeps it large enough to grab in very long content. Clearing
// add-page and sub-page keeps the style from painting the groove beside the handle.
QString LightTheme::_generate_scrollbar_css(const QString &handle, const QString &handle_hover)
{
    // Thin rounded handles on a transparent groove, with no arrow buttons.
    return QStringLiteral(R"(
QScrollBar:vertical {
    border: none;
    background-color: transparent;
    width: 12px;
    margin: 0px 0px 0px 0px;
}
QScrollBar::handle:vertical {
    background-color: %1;
    min-height: 30px;
    border-radius: 6px;
    margin: 2px 2px 2px 2px;
}
QScrollBar::handle:vertical:hover {
    background-color: %2;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    height: 0px;
    background: none;
}
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {
    background: none;
}

QScrollBar:horizontal {
    border: none;
    background-color: transparent;
    height: 12px;
    margin: 0px 0px 0px 0px;
}
QScrollBar::handle:horizontal {
    background-color: %1;
    min-width: 30px;
    border-radius: 6px;
    margin: 2px 2px 2px 2px;
}
QScrollBar::handle:horizontal:hover {
    background-color: %2;
}
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {
    width: 0px;
    background: none;
}
QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {
    background: none;
}
)")
        .arg(handle, handle_hover);
}

// Two parameters do double duty. focus_border is the frame of the focused field and also the fill
// behind selected text; bg_color is the field's fill and also the colour of selected text.
// Changing either for one use changes the other.
QString LightTheme::_generate_search_bar_css(const QString &bg_color, const QString &text_color,
                                             const QString &border_color, const QString &focus_border)
{
    // The border is 1px wide in both states, so gaining focus changes only its colour and the
    // field keeps its size. The selector names no object, so it reaches every QLineEdit under the
    // widget that carries this sheet.
    return QStringLiteral(R"(
QLineEdit {
    border: 1px solid %3;
    border-radius: 15px;
    padding: 5px 10px;
    background-color: %1;
    color: %2;
    min-width: 200px;
    selection-background-color: %4;
    selection-color: %1;
}
QLineEdit:focus {
    border: 1px solid %4;
}
)")
        .arg(bg_color, text_color, border_color, focus_border);
}

// The bar and its label are matched by the object names CustomTitleBar and TitleLabel, which the
// widgets must carry. The QToolButton rules have no such name and apply to every tool button under
// the widget the sheet is set on.
QString LightTheme::_generate_title_bar_css(const QString &bg_color, const QString &text_color,
                                            const QString &border_color, const QString &btn_hover,
                                            const QString &btn_pressed)
{
    // An idle button has no fill, so a translucent btn_hover or btn_pressed tints the bar behind
    // it. Midnight Gold's gold at 0.1 and 0.2 over #000000 comes out near rgb(26, 22, 0) and
    // rgb(51, 43, 0).
    return QStringLiteral(R"(
QWidget#CustomTitleBar {
    background-color: %1;
    border-bottom: 1px solid %3;
}
QLabel#TitleLabel {
    color: %2;
    font-weight: bold;
}
QToolButton {
    background: transparent;
    border: none;
    border-radius: 4px;
    padding: 4px;
}
QToolButton:hover {
    background-color: %4;
}
QToolButton:pressed {
    background-color: %5;
}
)")
        .arg(bg_color, text_color, border_color, btn_hover, btn_pressed);
}

// Unselected tabs carry a transparent 1px border so that their text does not shift when selection
// makes the border visible. In the selected rule, "border" sets all four sides and "border-bottom"
// then replaces one; in the reverse order the line in %2 would cut the tab off from the pane. The
// selected rule also follows the hover rule, so the current tab keeps selected_bg under the mouse.
QString LightTheme::_generate_tab_css(const QString &bg, const QString &border, const QString &selected_bg,
                                      const QString &hover_bg, const QString &text)
{
    // The selected tab's bottom border takes the pane's colour so the tab merges with the pane.
    return QStringLiteral(R"(
QTabWidget::pane {
    border: 1px solid %2;
    background: %3;
    border-radius: 4px;
}
QTabBar::tab {
    background: %1;
    color: %5;
    border: 1px solid transparent;
    padding: 8px 12px;
    margin-right: 2px;
    border-top-left-radius: 4px;
    border-top-right-radius: 4px;
}
QTabBar::tab:hover {
    background: %4;
}
QTabBar::tab:selected {
    background: %3;
    border: 1px solid %2;
    border-bottom: 1px solid %3;
}
QTabBar::close-button {
    image: url(close.svg);
    subcontrol-position: right;
}
)")
        .arg(bg, border, selected_bg, hover_bg, text);
}
