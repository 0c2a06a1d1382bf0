#pragma once

#include "app/exporters/common/resource_fetcher.h"
#include "app/themes/base_theme.h"
#include "app/themes/block_colors.h"

#include <QHash>
#include <QStringList>
#include <QTextBlock>
#include <QTextBrowser>
#include <memory>
#include <utility>
#include <vector>

class QPainter;

// Read mode of one tab: the note rendered as the exports render it (read_view_html), read-only,
// in the theme's colours, with the block-quote bars and callout boxes painted behind the text as the
// editor paints them. Images come through the exports' fetcher (the note's folder, then the file
// store's resolver, only from the vault); a link is followed on a plain click: "#..." scrolls to the
// heading here, anything else goes out as link_activated for the editor area to judge.
class NoteReadView : public QTextBrowser {
    Q_OBJECT
public:
    explicit NoteReadView(QWidget *parent = nullptr);

    // Where images come from: relative references are tried against base_dir first.
    void set_sources(const QString &base_dir, ImageResolver resolver, const QStringList &allowed_roots);
    // The theme: editor_style is the editor's stylesheet (its NoteEditor rule becomes this widget's);
    // code colours highlighted code, mark_bg and mark_text "==highlighted==" text, as the editor does.
    void apply_theme(const QString &editor_style, const BlockColors &colors, const SyntaxColors &code,
                     const QColor &mark_bg, const QColor &mark_text);

    // Shows `markdown` rendered; the view is at its top.
    void show_markdown(const QString &markdown);
    // Lets the rendered note go (read mode ended): a theme change then renders nothing.
    void clear_note();
    // Scrolls so that the block of the note's line `line` (1-based), or the nearest one before it,
    // is at the top. Returns false when the note has no block at or before it.
    bool scroll_to_line(int line);
    // The note's line of the first block on screen (1 when there is none).
    int top_line() const;

    // The first block of `edit` whose text shows at the top of its viewport (the gap between two
    // paragraphs belongs to the one below it).
    static QTextBlock first_block_on_screen(const QTextEdit *edit);

signals:
    // A link that is not a place in this note, as written in the note.
    void link_activated(const QUrl &url);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _on_anchor(const QUrl &url);
    void _collect_lines();
    void _paint_blocks(QPainter &painter, const QRect &area);

    std::unique_ptr<ResourceFetcher> _fetcher;
    BlockColors _colors;
    QColor _mark_bg, _mark_text;
    SyntaxColors _code;
    QString _markdown;
    // (line of the note, document position) for every block that knows its line, in document order.
    std::vector<std::pair<int, int>> _lines;
    QHash<QString, int> _headings; // heading id -> line
};
