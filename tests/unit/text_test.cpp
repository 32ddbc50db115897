#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.hpp"

namespace brontavel {

TEST(Text, CountsAndCutsCodePoints) {
    EXPECT_EQ(codePoints("héllo…"), 6u);
    EXPECT_EQ(codePoints("\xff\xfe"), 2u);  // invalid bytes count one each
    EXPECT_EQ(firstCodePoints("añb", 2), "añ");
    EXPECT_EQ(firstCodePoints("ab", 5), "ab");
}

TEST(Text, SystemSentencesAsClauses) {
    struct Case {
        const char *sentence, *clause;
    } cases[] = {{"No such file or directory", "no such file or directory"},
                 {"Could not resolve host: x", "could not resolve host: x"},
                 {"RPC struct is bad", "RPC struct is bad"},
                 {"I/O error", "I/O error"},
                 {"already lower", "already lower"},
                 {"A required key not available", "a required key not available"},
                 {"X", "X"},
                 {"", ""},
                 {"Émoji", "Émoji"}};
    for (const auto& c : cases) EXPECT_EQ(asClause(c.sentence), c.clause) << c.sentence;
}

TEST(Text, QuotesLikePercentQ) {
    EXPECT_EQ(quote("extra"), "\"extra\"");
    EXPECT_EQ(quote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\x01\"");
    EXPECT_EQ(quote("né"), "\"né\"");
}

TEST(Quote, EscapesLikeAGoLiteral) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"a\"b\\c\td é", R"("a\"b\\c\td é")"},
        {"\a\b\f\n\r\v", R"("\a\b\f\n\r\v")"},
        {std::string("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
        {"\xff\xc3", R"("\xff\xc3")"},
        {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // an encoded surrogate is not UTF-8
        {"\u00a0\u200b\u2028", R"("\u00a0\u200b\u2028")"},
        {"\U0001F600\U000E0001", "\"\U0001F600\\U000e0001\""},
        {"日本語 ١٢٣ ∑", "\"日本語 ١٢٣ ∑\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out);
}

namespace {

// Reads a quoted literal back to its bytes.
std::string unquote(std::string_view lit) {
    std::string out;
    for (size_t i = 1; i + 1 < lit.size();) {
        if (lit[i] != '\\') {
            out += lit[i++];
            continue;
        }
        char e = lit[i + 1];
        const std::string_view simple = "abfnrtv\\\"", value = "\a\b\f\n\r\t\v\\\"";
        if (auto k = simple.find(e); k != std::string_view::npos) {
            out += value[k];
            i += 2;
            continue;
        }
        size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        auto cp = static_cast<char32_t>(std::stoul(std::string(lit.substr(i + 2, digits)), nullptr, 16));
        i += 2 + digits;
        if (e == 'x') out += static_cast<char>(cp);
        else appendUtf8(out, cp);
    }
    return out;
}

}  // namespace

TEST(Quote, AnyBytesReadBackUnchanged) {
    std::srand(7);
    for (int round = 0; round < 2000; ++round) {
        std::string value(static_cast<size_t>(std::rand() % 24), '\0');
        for (char& c : value) c = static_cast<char>(std::rand() % 256);
        if (round % 3 == 0) value += "\xF0\x9F\x98\x80\xE2\x80\xA8";  // beyond U+FFFF, and a line separator
        std::string literal = quote(value);
        EXPECT_EQ(unquote(literal), value) << literal;
        EXPECT_EQ(literal.find('\n'), std::string::npos);
    }
}

TEST(TerminalSafe, DropsControlsAndEscapesButColourInLogs) {
    struct Case {
        std::string in, plain, log;
    } cases[] = {
        {"plain text, café ✓", "plain text, café ✓", "plain text, café ✓"},
        {"tab\there\nnext", "tab\there\nnext", "tab\there\nnext"},
        {"\x1b[31mred\x1b[0m \x1b[1;4mbold\x1b[m", "red bold", "\x1b[31mred\x1b[0m \x1b[1;4mbold\x1b[m"},
        {"title\x1b]0;pwned\x07!", "title!", "title!"},                   // OSC ended by BEL
        {"clip\x1b]52;c;cHduZWQ=\x1b\\board", "clipboard", "clipboard"},  // OSC ended by ST
        {"link\x1b]8;;https://evil\x1b\\x\x1b]8;;\x1b\\", "linkx", "linkx"},
        {"cursor\x1b[2J\x1b[1;1H\x1b[?25l", "cursor", "cursor"},
        {"\x1b[38:5:1mcolon\x1b[0m", "colon", "colon\x1b[0m"},  // not plain SGR
        {"dcs\x1bP1$r\x1b\\ apc\x1b_x\x1b\\ keypad\x1b= charset\x1b(0.", "dcs apc keypad charset.",
         "dcs apc keypad charset."},
        {"bell\a back\b cr\r del\x7f nul", "bell back cr del nul", "bell back cr del nul"},
        {std::string("nul\0!", 5), "nul!", "nul!"},
        {"c1 \xc2\x9b"
         "31m \xc2\x9d"
         "0;x",
         "c1 31m 0;x", "c1 31m 0;x"},  // U+009B (CSI), U+009D (OSC)
        {"raw \x9b"
         "31m \xe9t\xe9",
         "raw 31m \xe9t\xe9", "raw 31m \xe9t\xe9"},  // a lone C1 byte; Latin-1 stays
        {"cut\x1b]0;never ended", "cut", "cut"},
        {"cut\x1b[31", "cut", "cut"},
        {"esc at end\x1b", "esc at end", "esc at end"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalSafe(c.in), c.plain) << quote(c.in);
        EXPECT_EQ(terminalSafe(c.in, true), c.log) << quote(c.in);
    }
}

}  // namespace brontavel
