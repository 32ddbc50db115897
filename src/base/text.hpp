#pragma once
// Small text helpers: printf-style formatting, trimming, case, UTF-8 counting and quoting.
#include <cstdarg>
#include <string>
#include <string_view>

namespace brontavel {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args);

std::string_view trimSpace(std::string_view s);
std::string toLower(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
// A sentence of the system or a library ("No such file or directory") written as our error texts
// are: lower-case first letter, unless the first word is an abbreviation ("RPC ...", "I/O ...").
std::string asClause(std::string_view sentence);

// Length of the valid UTF-8 sequence starting at s[i] (its code point in *cp), or 0 when there is none.
size_t sequenceLength(std::string_view s, size_t i, char32_t* cp = nullptr);
bool isValidUtf8(std::string_view s);
// Appends code point cp to out as UTF-8.
void appendUtf8(std::string& out, char32_t cp);
// Number of Unicode code points; a byte that starts no valid sequence counts as one.
size_t codePoints(std::string_view s);
// The first n code points of s.
std::string_view firstCodePoints(std::string_view s, size_t n);

// A letter, mark, number, punctuation or symbol (Unicode general categories L, M, N, P, S), or the ASCII space.
bool isPrintable(char32_t cp);
// A double-quoted literal: \" and \\, the C escapes \a \b \f \n \r \t \v, \xhh for other control
// bytes, 0x7f and bytes that are not UTF-8, \uhhhh or \Uhhhhhhhh for other non-printable characters.
std::string quote(std::string_view s);

// Text from the service made harmless for a terminal: control characters (but line feeds and tabs)
// and escape sequences are dropped, except colour and style (SGR) sequences when keepColour.
std::string terminalSafe(std::string_view s, bool keepColour = false);
void appendTerminalSafe(std::string& out, std::string_view s, bool keepColour = false);

}  // namespace brontavel
