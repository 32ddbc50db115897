/*
 * Formats, trims, escapes and cleans text, with UTF-8 decoding at its centre. sequenceLength
 * judges whether a valid sequence starts at a byte; counting, cutting, validating, quoting and
 * terminal cleaning step through the text by its answer. A result of 0 marks a bad byte:
 * isValidUtf8 stops there, and the others take it as a unit of one byte so that they keep moving.
 * Case changes and space trimming look at ASCII alone and ignore the locale.
 */
#include "base/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

namespace brontavel {

std::string vformat(const char* fmt, va_list args) {
    // Measuring uses up a va_list, so it works on a copy and args stays whole for the second pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // Covers a formatting failure (negative) as well as empty output.
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    // The extra byte is for the terminating null, which lands on the string's own terminator.
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimSpace(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string toLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Searches on after each match, never inside the text put in: replacing "aa" with "a" in "aaaa"
// gives "aa".
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = s.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(s.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(s.substr(pos));
    return out;
}

std::string asClause(std::string_view sentence) {
    std::string out(sentence);
    // "No such file" and "A required key", but not "RPC ..." or "I/O error".
    bool word = out.size() > 1 && ((out[1] >= 'a' && out[1] <= 'z') || out[1] == ' ');
    if (word && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
    return out;
}

// i must be below s.size(). For the bytes C3 A9 the lead gives len 2 and value 3; the second byte
// makes it 3 * 64 + 0x29, which is 0xE9. On a result of 0, *cp is left as it was.
size_t sequenceLength(std::string_view s, size_t i, char32_t* cp) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    size_t len;
    char32_t value, min;
    if (b < 0x80) {
        if (cp) *cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, value = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, value = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, value = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // min refuses overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values past
    // 0x10FFFF aren't characters either.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    if (cp) *cp = value;
    return len;
}

// The lead byte takes the top bits and each later byte six more: 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t len = sequenceLength(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

size_t codePoints(std::string_view s) {
    size_t count = 0;
    // Without the floor of 1, a bad byte would hold the loop in place forever.
    for (size_t i = 0; i < s.size(); ++count) i += std::max<size_t>(1, sequenceLength(s, i));
    return count;
}

std::string_view firstCodePoints(std::string_view s, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k) i += std::max<size_t>(1, sequenceLength(s, i));
    return s.substr(0, i);
}

bool isPrintable(char32_t cp) {
    static constexpr struct {
        char32_t lo, hi;
    } ranges[] = {
#include "base/printable.inc"
    };
    if (cp == ' ') return true;
    // Finds the first range starting after cp, so only the one before it can hold cp; this needs
    // the ranges sorted and not overlapping.
    auto it =
        std::upper_bound(std::begin(ranges), std::end(ranges), cp, [](char32_t c, const auto& r) { return c < r.lo; });
    return it != std::begin(ranges) && cp <= std::prev(it)->hi;
}

std::string quote(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        size_t len = sequenceLength(s, i, &cp);
        if (len == 0) {
            out += format("\\x%02x", static_cast<unsigned char>(s[i]));
            ++i;
            continue;
        }
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\v': out += "\\v"; break;
            default:
                if (isPrintable(cp)) out.append(s.substr(i, len));
                else if (cp < 0x20 || cp == 0x7F) out += format("\\x%02x", static_cast<unsigned>(cp));
                else if (cp < 0x10000) out += format("\\u%04x", static_cast<unsigned>(cp));
                else out += format("\\U%08x", static_cast<unsigned>(cp));
        }
        i += len;
    }
    return out + "\"";
}

// Where the escape sequence starting at s[i] (an ESC) ends: CSI up to its final byte, OSC and the
// other strings up to BEL or ST, anything else after its final byte. Unfinished, it runs to the end.
static size_t escapeEnd(std::string_view s, size_t i) {
    size_t k = i + 1;
    if (k >= s.size()) return k;
    char kind = s[k++];
    if (kind == '[') {
        while (k < s.size() && !(s[k] >= 0x40 && s[k] <= 0x7E)) ++k;
        // Steps past the final byte, but not past the end when the sequence is cut short.
        return std::min(k + 1, s.size());
    }
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
        for (; k < s.size(); ++k) {
            if (s[k] == '\a') return k + 1;
            // ST is the two bytes ESC and backslash; an ESC before anything else is skipped as
            // part of the string.
            if (s[k] == '\x1b' && k + 1 < s.size() && s[k + 1] == '\\') return k + 2;
        }
        return k;
    }
    while (kind >= 0x20 && kind <= 0x2F && k < s.size()) kind = s[k++];  // intermediates, then the final byte
    return k;
}

// Colour and style alone: ESC [ digits and separators m.
static bool isSgr(std::string_view seq) {
    // ESC [ m, with no digits, passes as well: the range checked below is then empty.
    if (seq.size() < 3 || seq[1] != '[' || seq.back() != 'm') return false;
    return std::all_of(seq.begin() + 2, seq.end() - 1, [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

std::string terminalSafe(std::string_view s, bool keepColour) {
    std::string out;
    appendTerminalSafe(out, s, keepColour);
    return out;
}

void appendTerminalSafe(std::string& out, std::string_view s, bool keepColour) {
    out.reserve(out.size() + s.size());
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // Escapes are taken whole before the control check, since dropping just the ESC would
        // leave the rest, such as [2J, as visible text.
        if (c == 0x1b) {
            size_t end = escapeEnd(s, i);
            if (keepColour && isSgr(s.substr(i, end - i))) out.append(s.substr(i, end - i));
            i = end;
            continue;
        }
        char32_t cp = 0;
        size_t len = sequenceLength(s, i, &cp);
        // Decoding first keeps valid characters whose later bytes lie in 0x80 to 0x9F, such as the
        // 82 in E2 82 AC. A bad byte outside that range, such as FF, is kept as it is.
        bool control = len == 0 ? c >= 0x80 && c <= 0x9F  // a C1 control to a terminal that isn't UTF-8
                                : (cp < 0x20 && cp != '\n' && cp != '\t') || (cp >= 0x7F && cp <= 0x9F);
        if (!control) out.append(s.substr(i, std::max<size_t>(1, len)));
        i += std::max<size_t>(1, len);
    }
}

}  // namespace brontavel
