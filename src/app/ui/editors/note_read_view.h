#pragma once

#include "app/exporters/common/resource_fetcher.h"
#include "app/themes/base_theme.h"
#include "app/themes/block_colors.h"

#include <QHash>
#include <QStringList>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
namespace read_view_build {
struct Job;
struct Piece;
} // namespace read_view_build

// Read mode of one tab: the note rendered as the exports render it (read_view_html), read-only,
// in the theme's colours, with the block-quote bars and callout boxes painted behind the text as the
// editor paints them. Images come through the exports' fetcher (the note's folder, then the file
// store's resolver, only from the vault); a link is followed on a plain click: "#..." scrolls to the
// heading here, anything else goes out as link_activated for the editor area to judge.
//
// A long note is not parsed on the GUI thread in one go (Qt takes seconds over a megabyte): the
// part around the line asked for is rendered at once and shown there, while a worker renders the
// whole note and parses it in pieces (read_view_build); the view then swaps the whole page in,
// piece by piece between the window's other work, the reader's place first, keeping the line on
// screen where it is.
class NoteReadView : public QTextBrowser {
    Q_OBJECT
public:
    explicit NoteReadView(QWidget *parent = nullptr);
    ~NoteReadView() override;

    // Where images come from: relative references are tried against base_dir first.
    void set_sources(const QString &base_dir, ImageResolver resolver, const QStringList &allowed_roots);
    // The theme: editor_style is the editor's stylesheet (its NoteEditor rule becomes this widget's);
    // code colours highlighted code, mark_bg and mark_text "==highlighted==" text, as the editor does.
    void apply_theme(const QString &editor_style, const BlockColors &colors, const SyntaxColors &code,
                     const QColor &mark_bg, const QColor &mark_text);

    // Shows `markdown` rendered, with the note's line `line` at the top (scroll_to_line). A long
    // note shows the part around it at once and the rest as it comes (is_complete).
    void show_markdown(const QString &markdown, int line = 1);
    // Whether the whole note is on the page (always, but while a long note is coming in).
    bool is_complete() const { return !_job; }
    // Whether the part around the place is what shows (a long note's first moments).
    bool showing_part() const { return _preview != nullptr; }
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

    // Notes longer than this many characters are shown in two steps (the part, then the whole).
    static constexpr qsizetype kWholeAtOnce = 60'000;

signals:
    // A link that is not a place in this note, as written in the note.
    void link_activated(const QUrl &url);
    // The whole of a long note is on the page.
    void page_complete();

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _on_anchor(const QUrl &url);
    void _set_page(const QString &html, int line);
    void _cancel_build();
    void _drop_preview();
    void _take_pieces();
    void _append(read_view_build::Piece &piece);
    void _collect_lines() const;
    int _place_of(int line) const;
    void _paint_blocks(QPainter &painter, const QRect &area);

    struct Sources {
        QString base_dir;
        ImageResolver resolver;
        QStringList roots;
    };
    std::shared_ptr<const Sources> _sources; // as given, for the part's own view
    std::unique_ptr<ResourceFetcher> _fetcher;
    BlockColors _colors;
    QColor _mark_bg, _mark_text;
    SyntaxColors _code;
    QString _markdown;
    // The long note being built, and the part shown meanwhile.
    std::shared_ptr<read_view_build::Job> _job;
    QTimer _build_timer;
    NoteReadView *_preview = nullptr;
    int _asked_line = 0; // the line last asked of the part, until the reader scrolls it
    // (line of the note, document position) for every block that knows its line, in document order;
    // gathered again when asked after the page changed.
    mutable std::vector<std::pair<int, int>> _lines;
    mutable bool _lines_stale = false;
    QHash<QString, int> _headings; // heading id -> line
};
