/*
 * Exercises how answers and piped input are read: prompts, lines typed at a terminal, text
 * encodings, and the check for a CI job. Io bundles the streams with a typedLine hook, which
 * serves readAnswer and ask when input comes from a terminal; otherwise a line of the stream is
 * read. Lambdas and string streams replace the terminal here. The encoding tests build their bytes
 * with utf16 and cover both decoding a whole input and taking one line from a stream.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ui/io.hpp"

namespace brontavel {

TEST(Ask, ReturnsTrimmedAnswerOrDefault) {
    // A blank line and the end of input both choose the default, and a last line without a line
    // feed still counts as an answer.
    struct Case {
        const char *input, *answer;
    } cases[] = {{"  shop  \nrest", "shop"}, {"   \n", "my-app"}, {"", "my-app"}, {"last", "last"}};
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out, err;
        Io io{in, out, err};
        Context ctx;
        EXPECT_EQ(ask(ctx, io, "Create one named", "my-app"), c.answer);
        // The prompt goes to the error stream, so output that is piped elsewhere never contains
        // it.
        EXPECT_EQ(err.str(), "Create one named (my-app) ");
        EXPECT_EQ(out.str(), "");
    }
}

TEST(ReadAnswer, TypedAtTheTerminalHiddenOnlyWhenSecret) {
    std::istringstream in("from the stream\n");
    std::ostringstream out, err;
    std::vector<bool> echoes;
    Io io{in, out, err, true, true};
    io.typedLine = [&](const Context&, bool echo) -> Result<std::optional<std::string>> {
        echoes.push_back(echo);
        return std::optional<std::string>("typed");
    };
    Context ctx;
    EXPECT_EQ(readAnswer(ctx, io, true).value(), "typed");
    EXPECT_EQ(ask(ctx, io, "Name", "x"), "typed");
    // The secret answer asked the hook for no echo, the ordinary question for echo.
    EXPECT_EQ(echoes, (std::vector<bool>{false, true}));
    io.inTerminal = false;  // piped: a line of the stream
    // The hook left the stream untouched, so its first line is still there. After it, the end of
    // input is reported as no answer, which differs from an empty one.
    EXPECT_EQ(readAnswer(ctx, io, true).value(), "from the stream");
    EXPECT_EQ(readAnswer(ctx, io, true).value(), std::nullopt);
}

TEST(Ask, ACancelledReadIsTheAnswer) {
    std::istringstream in;
    std::ostringstream out, err;
    Io io{in, out, err, true, true};
    io.typedLine = [](const Context&, bool) -> Result<std::optional<std::string>> { return fail(cancelledError()); };
    Context ctx;
    // The failure has to come through as an error: falling back to "x" would turn cancelling into
    // accepting the default.
    auto answer = ask(ctx, io, "Name", "x");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(isCancelled(answer.error()));
}

TEST(ReadLine, TellsEmptyInputFromAnEmptyLine) {
    std::string line;
    std::istringstream empty("");
    // False means that nothing was left to read, so callers can tell it from a blank line, which
    // gives true and an empty string.
    EXPECT_FALSE(readLine(empty, line));
    std::istringstream blank("\nnext");
    EXPECT_TRUE(readLine(blank, line));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(readLine(blank, line));
    EXPECT_EQ(line, "next");
}

// UTF-16 text of s (ASCII or \u escapes given as char16_t), little- or big-endian, with its mark.
std::string utf16(std::u16string_view s, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : s) {
        // Splits each 16-bit unit into bytes: U+00E9 becomes E9 00 little-endian and 00 E9
        // big-endian. A character beyond U+FFFF arrives as two surrogate units, each split in the
        // same way.
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

TEST(DecodeInputText, DropsTheMarkAndDecodesUtf16) {
    struct Case {
        // Line ends are kept, and bytes without a known mark pass through unchanged, even when
        // they aren't valid text. Where a case contains a zero byte, its length is given, because
        // a plain literal would end there.
        std::string bytes;
        std::optional<std::string> text;  // none: refused
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"\xEF\xBB\xBFtok\r\n", "tok\r\n"},
        {"\xEF\xBB\xBF", ""},
        {"mid\xEF\xBB\xBF"
         "dle",
         "mid\xEF\xBB\xBF"
         "dle"},  // only a leading mark is one
        {utf16(u"caf\u00e9 \U0001F600\r\n", true), "caf\u00e9 \U0001F600\r\n"},
        {utf16(u"caf\u00e9 \U0001F600", false), "caf\u00e9 \U0001F600"},
        {utf16(u"", true), ""},
        {utf16(u"ab", true) + "c", std::nullopt},                        // half a character
        {utf16(u"a", true) + std::string("\x00\xD8", 2), std::nullopt},  // a high surrogate alone
        {utf16(u"a", true) + std::string("\x00\xDC", 2), std::nullopt},  // a low surrogate alone
        {"\xFF\xFFnot utf-16", "\xFF\xFFnot utf-16"},
    };
    for (const auto& c : cases) {
        auto text = decodeInputText(c.bytes);
        if (c.text) {
            ASSERT_TRUE(text) << c.bytes;
            EXPECT_EQ(*text, *c.text);
        } else {
            ASSERT_FALSE(text) << c.bytes;
            EXPECT_EQ(text.error().text, "standard input is UTF-16 text that doesn't decode; save it as UTF-8");
        }
    }
}

TEST(ReadTextLine, ReadsTheFirstLineInAnyOfTheEncodings) {
    struct Case {
        std::string bytes;
        std::optional<std::string> line;
        // Unread bytes stay exactly as they were encoded, so "next" in UTF-16 leaves eight bytes.
        // Only the line feed is removed; a carriage return remains part of the line.
        std::string rest;  // what stays unread
    } cases[] = {
        {"tok\nnext", "tok", "next"},
        {"\xEF\xBB\xBFtok\r\nnext", "tok\r", "next"},
        {utf16(u"tok\r\nnext", true), "tok\r", std::string("n\0e\0x\0t\0", 8)},
        {utf16(u"tok\nnext", false), "tok", std::string("\0n\0e\0x\0t", 8)},
        // a line feed byte that is half of another character does not end the line
        {utf16(u"\u010a\u0a41\n", true), "\u010a\u0a41", ""},
        {utf16(u"\u010a\u0a41", false), "\u010a\u0a41", ""},
        {"\xFF\nx", "\xFF", "x"},
        {"\xFE", "\xFE", ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        auto line = readTextLine(in);
        ASSERT_TRUE(line) << c.bytes;
        EXPECT_EQ(*line, c.line) << c.bytes;
        // Reads the raw remainder, which shows that looking for a mark or a line feed took nothing
        // beyond the line.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.rest) << c.bytes;
    }
}

TEST(IsCiJob, AnyValueButFalseOrZero) {
    // The comparison is exact: "False" counts as a CI job though "false" does not.
    for (const char* ci : {"true", "1", "yes", "False", "woodpecker"}) EXPECT_TRUE(isCiJob(ci)) << ci;
    for (const char* ci : {"", "false", "0"}) EXPECT_FALSE(isCiJob(ci)) << ci;
}

}  // namespace brontavel
