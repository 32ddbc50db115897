/*
 * Measures and cuts text by the cells it takes on a terminal. displayWidth and cutToWidth walk the
 * text in the same steps, an escape sequence or one UTF-8 character at a time, and take the
 * character's cells from range tables. A change to the stepping in one must be made in the other,
 * or cut text would no longer measure as intended.
 */
#include "ui/width.hpp"

#include <algorithm>
#include <iterator>

#include "base/text.hpp"

namespace brontavel {

namespace {

struct CodeRange {
    char32_t lo, hi;
};

#include "ui/cell_widths.inc"

// Only the last range starting at or before cp can hold it, which needs the ranges sorted and not
// overlapping.
template <size_t N>
bool within(const CodeRange (&ranges)[N], char32_t cp) {
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                               [](char32_t c, const CodeRange& r) { return c < r.lo; });
    return it != std::begin(ranges) && cp <= std::prev(it)->hi;
}

// Length of the escape sequence at text[i] (which holds ESC): CSI up to its final byte, OSC and
// other strings up to BEL or ESC \, else ESC and one more byte.
size_t escapeLength(std::string_view text, size_t i) {
    if (i + 1 >= text.size()) return 1;
    char kind = text[i + 1];
    size_t j = i + 2;
    if (kind == '[') {
        while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7e)) ++j;
        // An unfinished sequence runs to the end of the text, hence the cap.
        return std::min(j + 1, text.size()) - i;
    }
    if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
        for (; j < text.size(); ++j) {
            if (text[j] == '\a') return j + 1 - i;
            if (text[j] == '\033' && j + 1 < text.size() && text[j + 1] == '\\') return j + 2 - i;
        }
        return text.size() - i;
    }
    return 2;
}

size_t cells(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return 0;
    // Checked before the wide ranges, so a character in both takes no cell.
    if (within(zeroWidthRanges, cp)) return 0;
    return within(wideRanges, cp) ? 2 : 1;
}

}  // namespace

size_t displayWidth(std::string_view text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\033') {
            i += escapeLength(text, i);
            continue;
        }
        char32_t cp = 0;
        size_t len = sequenceLength(text, i, &cp);
        width += len == 0 ? 1 : cells(cp);
        // sequenceLength gives 0 for a byte that isn't UTF-8; stepping one byte keeps the loop
        // moving.
        i += std::max<size_t>(len, 1);
    }
    return width;
}

std::string cutToWidth(std::string_view text, size_t width) {
    if (displayWidth(text) <= width) return std::string(text);
    std::string out;
    if (width == 0) return out;
    size_t used = 0;
    bool coloured = false;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\033') {
            size_t n = escapeLength(text, i);
            std::string_view sequence = text.substr(i, n);
            out += sequence;
            // Any other colour sequence counts as open, at worst adding a reset that changes
            // nothing.
            if (sequence.ends_with('m')) coloured = sequence != "\033[0m" && sequence != "\033[m";
            i += n;
            continue;
        }
        char32_t cp = 0;
        size_t len = sequenceLength(text, i, &cp);
        size_t w = len == 0 ? 1 : cells(cp);
        len = std::max<size_t>(len, 1);
        // One cell is kept for the "…": at width 4, "abcdef" becomes "abc…", while three wide
        // characters keep only the first, since a second would need 4 of the 3 cells left.
        if (used + w > width - 1) break;
        out.append(text.substr(i, len));
        used += w;
        i += len;
    }
    out += "…";
    if (coloured) out += "\033[0m";
    return out;
}

}  // namespace brontavel
