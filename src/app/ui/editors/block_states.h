#pragma once

#include <optional>

// User states that the Markdown highlighter leaves on each block. The code-block backgrounds, the
// copy buttons and the header links read them, so their meaning is fixed here once:
//   -1   not highlighted yet (Qt's initial value)
//    0   ordinary Markdown line
//    1   opening fence or code line of a block without a language
//    2+  opening fence or code line of a block whose language is the highlighter's languages[i]
//  100   closing fence
// Lines outside code that the editor draws a block around carry states below -1:
//   -2, -3, -4   front matter: opening fence, a line of YAML, closing fence
//   -(0x100 | ...) a block-quote line: its nesting depth, and for a callout its kind and whether
//                it is the callout's first line (see quote() below)
// so "inside_code" and "part_of_code", which look only at states above 0, never take them for code.
// A highlighter meets languages one after another over its whole life; the 99th would land on 100,
// so language states step over 100 instead: index + 2 below 100, index + 3 from there on.
namespace block_state {

inline constexpr int unhighlighted = -1;
inline constexpr int ordinary = 0;
inline constexpr int code_without_language = 1;
inline constexpr int first_language = 2;
inline constexpr int closing_fence = 100;

constexpr int for_language(int index)
{
    return index + first_language < closing_fence ? index + first_language : index + first_language + 1;
}

// The language index a state stands for; none for states that name no language.
constexpr std::optional<int> language_index(int state)
{
    if (state < first_language || state == closing_fence)
        return std::nullopt;
    return state < closing_fence ? state - first_language : state - first_language - 1;
}

// Opening fence or code line: the block lies inside a fenced block that is still open.
constexpr bool inside_code(int state) { return state > ordinary && state != closing_fence; }

// Anything that belongs to a fenced block, its closing fence included.
constexpr bool part_of_code(int state) { return state > ordinary; }

inline constexpr int front_matter_open = -2;
inline constexpr int front_matter_line = -3;
inline constexpr int front_matter_close = -4;

constexpr bool in_front_matter(int state) { return state <= front_matter_open && state >= front_matter_close; }
// A line after which the front matter goes on.
constexpr bool front_matter_continues(int state) { return state == front_matter_open || state == front_matter_line; }

// Quote lines. depth: 1 for "> ", 2 for "> > ", capped at 15. callout: the kind's number plus one
// (0 for a plain quote). title: the callout's first line, the one with "[!type]".
inline constexpr int max_quote_depth = 15;
namespace quote_bits {
inline constexpr int marker = 0x100;
inline constexpr int depth_mask = 0xF;
inline constexpr int callout_shift = 4;
inline constexpr int callout_mask = 0x70;
inline constexpr int title = 0x80;
} // namespace quote_bits

constexpr int quote(int depth, int callout_kind = -1, bool title = false)
{
    const int d = depth < 1 ? 1 : (depth > max_quote_depth ? max_quote_depth : depth);
    return -(quote_bits::marker | d | ((callout_kind + 1) << quote_bits::callout_shift) | (title ? quote_bits::title : 0));
}
constexpr bool is_quote(int state) { return state < 0 && ((-state) & quote_bits::marker); }
constexpr int quote_depth(int state) { return is_quote(state) ? (-state) & quote_bits::depth_mask : 0; }
// The callout kind of a quote line, or -1 for a plain quote (and for every other state).
constexpr int callout_kind(int state)
{
    return is_quote(state) ? (((-state) & quote_bits::callout_mask) >> quote_bits::callout_shift) - 1 : -1;
}
constexpr bool is_callout_title(int state) { return is_quote(state) && ((-state) & quote_bits::title); }

} // namespace block_state
