#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Item data roles of the search results, beside NOTE_ID_ROLE and IS_FOLDER_ROLE (note_item.h).
constexpr int RESULT_FOLDER_ROLE = Qt::UserRole + 10;      // folder of the note, "" at the top (text)
constexpr int RESULT_SNIPPET_ROLE = Qt::UserRole + 11;     // passage around the first hit (text)
constexpr int RESULT_MATCH_START_ROLE = Qt::UserRole + 12; // the hit inside the snippet (int)
constexpr int RESULT_MATCH_LENGTH_ROLE = Qt::UserRole + 13;
constexpr int RESULT_MORE_ROLE = Qt::UserRole + 14; // the closing row that says the list was cut (bool)

// Draws a search result in two lines: the note's title with its folder in a quieter colour beside
// it, and below, the passage around the first hit with the hit marked. The passage is cut around
// the hit so the hit stays in sight however narrow the sidebar is. The row that says the list was
// cut is drawn as a quiet note; rows without result data are drawn as usual.
class SearchResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The colours of the marked hit (the theme's highlight); invalid ones mean the palette's.
    void set_match_colors(const QColor &background, const QColor &text);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The part of snippet shown in width pixels: the hit whole (cut itself only when even it does
    // not fit), up to a third of the room before it, the rest after it; "…" where text was cut.
    // start and length give the hit inside the result. Exposed for tests.
    struct Shown {
        QString text;
        int start = 0;
        int length = 0;
    };
    static Shown fit_snippet(const QString &snippet, int match_start, int match_length, const QFontMetrics &metrics,
                             int width);

private:
    QColor _match_bg;
    QColor _match_text;
};
