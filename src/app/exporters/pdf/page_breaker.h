#pragma once

#include <QtGlobal>
#include <vector>

// Chooses where pages end in a document laid out as one long column. Pure geometry, so that the
// break rules can be tested without a document.
//
// The column is a sequence of units (paragraphs, headings, code blocks, block quotes, tables) with
// their vertical extent and the places inside them where a page may start (the tops of their
// second and later lines or rows). Between two units lies their gap (margins, leading): a page may
// end anywhere in it, so a break there only needs the units above it to fit on the page; the next
// page starts at the following unit's top, the gap is dropped. Rules, in order of preference:
//  1. a page ends between two units or inside a unit that may be split;
//  2. a heading is never the last thing on a page (no break right after a heading);
//  3. a unit marked keep_together is moved whole to the next page when it fits on one page;
//     a taller one is split at its inner break points;
//  4. when nothing else fits (a single line taller than a page), the page is cut at its bottom.
// A unit may carry rows that repeat at the top of every page it goes on to (a table's header): a
// page that starts inside it shows them first and has that much less room.
struct BreakUnit {
    qreal top = 0;
    qreal bottom = 0;
    bool heading = false;
    bool keep_together = false;
    std::vector<qreal> inner_breaks; // ascending, strictly inside (top, bottom)
    qreal repeat_top = 0;            // the repeated rows: [repeat_top, repeat_top + repeat_height)
    qreal repeat_height = 0;
};

struct PageSlice {
    qreal top = 0;    // column position shown at the top of the page's text area (below repeated rows)
    qreal bottom = 0; // first position not shown on this page
    qreal repeat_top = 0;    // rows shown above it, when the page goes on with a unit that repeats them
    qreal repeat_height = 0;
};

std::vector<PageSlice> break_pages(const std::vector<BreakUnit> &units, qreal page_height);
