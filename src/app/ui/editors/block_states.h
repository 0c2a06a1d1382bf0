#pragma once

#include <optional>

// User states that the Markdown highlighter leaves on each block. The code-block backgrounds, the
// copy buttons and the header links read them, so their meaning is fixed here once:
//   -1   not highlighted yet (Qt's initial value)
//    0   ordinary Markdown line
//    1   opening fence or code line of a block without a language
//    2+  opening fence or code line of a block whose language is the highlighter's languages[i]
//  100   closing fence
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

} // namespace block_state
