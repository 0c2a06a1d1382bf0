#include "app/exporters/pdf/page_breaker.h"

#include <algorithm>

namespace {

constexpr qreal kEps = 0.01;

// A place where a page may end: what is above it ends at `end`, the next page starts at `resume`.
// Inside a unit both are the same line or row top; between two units they are the two sides of
// their gap.
struct Candidate {
    qreal end;
    qreal resume;
    int level; // 0 preferred ... 2 last resort
    int unit = -1; // the unit a break inside one is in
};

std::vector<Candidate> candidates(const std::vector<BreakUnit> &units, qreal page_height)
{
    std::vector<Candidate> out;
    qreal above = units.empty() ? 0 : units.front().top; // lowest bottom of the units so far
    for (size_t i = 0; i < units.size(); ++i) {
        const BreakUnit &u = units[i];
        // Units that overlap have no gap between them: the page ends where the next one starts.
        if (i > 0)
            out.push_back({std::min(above, u.top), u.top, units[i - 1].heading ? 1 : 0});
        const bool fits = u.bottom - u.top <= page_height;
        const int inner_level = u.heading || (u.keep_together && fits) ? 2 : 0;
        for (qreal y : u.inner_breaks)
            out.push_back({y, y, inner_level, int(i)});
        above = std::max(above, u.bottom);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Candidate &a, const Candidate &b) { return a.resume < b.resume; });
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
    qreal repeat_top = 0, repeat_height = 0; // rows the current page repeats above its slice
    size_t first = 0; // first candidate after start
    while (end - start > page_height - repeat_height + kEps) {
        const qreal limit = start + page_height - repeat_height;
        while (first < breaks.size() && breaks[first].resume <= start + kEps)
            ++first;
        const Candidate *best[3] = {nullptr, nullptr, nullptr};
        for (size_t i = first; i < breaks.size(); ++i) {
            const Candidate &c = breaks[i];
            if (c.end > limit + kEps) {
                if (c.resume > limit)
                    break;
                continue;
            }
            if (c.end > start + kEps)
                best[c.level] = &c; // ascending, so the last seen is the lowest on the page
        }
        const Candidate *cut = nullptr;
        for (const Candidate *c : best)
            if (c) {
                cut = c;
                break;
            }
        if (!cut) {
            pages.push_back({start, limit, repeat_top, repeat_height});
            start = limit;
            repeat_top = repeat_height = 0;
            continue;
        }
        // The page shows its gap down to the next unit or to the page's end, whichever is first.
        pages.push_back({start, std::min(cut->resume, limit), repeat_top, repeat_height});
        start = cut->resume;
        repeat_top = repeat_height = 0;
        if (cut->unit >= 0) {
            const BreakUnit &u = units[size_t(cut->unit)];
            // Rows that would fill half the page are not repeated: the table must move on.
            if (u.repeat_height > 0 && u.repeat_height < page_height / 2) {
                repeat_top = u.repeat_top;
                repeat_height = u.repeat_height;
            }
        }
    }
    pages.push_back({start, end, repeat_top, repeat_height});
    return pages;
}
