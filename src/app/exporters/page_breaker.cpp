/*
 * Cuts a laid-out column of units into page slices no taller than the page height, beyond a small
 * rounding tolerance. Possible cut positions are first gathered from unit tops and inner breaks,
 * ranked and sorted by position. A greedy walk then fills one page at a time, each slice starting
 * where the previous one ended, so nothing is skipped or repeated.
 */
#include "app/exporters/page_breaker.h"

#include <algorithm>

namespace {

struct Candidate {
    qreal y;
    int level; // 0 preferred ... 2 last resort
};

std::vector<Candidate> candidates(const std::vector<BreakUnit> &units, qreal page_height)
{
    std::vector<Candidate> out;
    for (size_t i = 0; i < units.size(); ++i) {
        const BreakUnit &u = units[i];
        if (i > 0)
            out.push_back({u.top, units[i - 1].heading ? 1 : 0});
        const bool fits = u.bottom - u.top <= page_height;
        // Splitting a heading, or a kept-together unit that would fit on one page, is the last
        // resort; a kept unit taller than the page has to be split anyway, so its breaks rank as
        // preferred.
        const int inner_level = u.heading || (u.keep_together && fits) ? 2 : 0;
        for (qreal y : u.inner_breaks)
            out.push_back({y, inner_level});
    }
    std::stable_sort(out.begin(), out.end(), [](const Candidate &a, const Candidate &b) { return a.y < b.y; });
    return out;
}

} // namespace

std::vector<PageSlice> break_pages(const std::vector<BreakUnit> &units, qreal page_height)
{
    std::vector<PageSlice> pages;
    if (units.empty() || page_height <= 0)
        return {{0, 0}};
    const std::vector<Candidate> breaks = candidates(units, page_height);
    qreal end = 0;
    for (const BreakUnit &u : units)
        end = std::max(end, u.bottom);

    qreal start = units.front().top;
    size_t first = 0; // first candidate after start
    while (end - start > page_height + 0.01) {
        const qreal limit = start + page_height;
        while (first < breaks.size() && breaks[first].y <= start + 0.01)
            ++first;
        const auto past = std::upper_bound(breaks.begin() + first, breaks.end(), limit,
                                           [](qreal v, const Candidate &c) { return v < c.y; });
        // A better level wins even when it leaves more blank space: with height 100, a heading at
        // 60 to 80 and text from 80 to 150, the cut falls at 60 (level 0), not 80 (level 1), so
        // the heading moves with its text.
        qreal best[3] = {-1, -1, -1};
        for (auto c = breaks.begin() + first; c != past; ++c)
            best[c->level] = c->y; // ascending, so the last seen is the lowest on the page
        // With no candidate on the page the cut is made at the full height, which also guarantees
        // that the loop advances.
        qreal cut = limit;
        for (qreal y : best)
            if (y > start) {
                cut = y;
                break;
            }
        pages.push_back({start, cut});
        start = cut;
    }
    pages.push_back({start, end});
    return pages;
}
