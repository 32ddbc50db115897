/*
 * Checks the small texts shown to the user: file names, deployment states, ages, shortened text,
 * sizes and the progress line. Each test is a table of inputs and exact outputs, chosen around the
 * points where the form changes. Widths are counted in code points, not bytes, since the bar, the
 * ellipsis and accented letters take several bytes each.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/text.hpp"
#include "ui/display.hpp"

namespace brontavel {

using namespace std::chrono;

TEST(ShownName, QuotedOnlyWhereItCouldDriveATerminalOrBreakALine) {
    struct Case {
        const char* name;
        // Piped output quotes only what would break a line, a newline or carriage return, and
        // passes other bytes on as they are. A terminal also gets tabs, escapes, invalid bytes and
        // direction marks quoted. Quotes and backslashes alone don't cause quoting.
        std::string terminal, piped;
    } cases[] = {
        {"src/app.js", "src/app.js", "src/app.js"},
        {"caf\u00e9 \u65e5\u672c \U0001F600.txt", "caf\u00e9 \u65e5\u672c \U0001F600.txt",
         "caf\u00e9 \u65e5\u672c \U0001F600.txt"},
        {"say \"hi\" \\ there", "say \"hi\" \\ there", "say \"hi\" \\ there"},
        {"x\x1b[2J\x1b]0;pwned\a.txt", "\"x\\x1b[2J\\x1b]0;pwned\\a.txt\"", "x\x1b[2J\x1b]0;pwned\a.txt"},
        {"two\nlines", "\"two\\nlines\"", "\"two\\nlines\""},
        {"cr\rhere", "\"cr\\rhere\"", "\"cr\\rhere\""},
        {"tab\there", "\"tab\\there\"", "tab\there"},
        {"bad\xff", "\"bad\\xff\"", "bad\xff"},
        {"c1\u0085 bidi\u202e", "\"c1\\u0085 bidi\\u202e\"", "c1\u0085 bidi\u202e"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownName(c.name, true), c.terminal) << c.name;
        EXPECT_EQ(shownName(c.name, false), c.piped) << c.name;
    }
}

TEST(StatusText, EveryWord) {
    struct Case {
        const char *status, *text;
    } cases[] = {{"error", "● Error"},       {"ready", "● Ready"},       {"queued", "○ Queued"},
                 {"building", "◐ Building"}, {"canceled", "○ Canceled"}, {"deploying", "◑ Deploying"},
                 {"Ready", "Ready"},         {"paused", "paused"},       {"", ""}};
    // Only the exact lowercase words get a symbol; others, such as "Ready", come back unchanged.
    for (const auto& c : cases) EXPECT_EQ(statusText(c.status), c.text) << c.status;
}

TEST(Ago, SwitchesUnitsAtTheRightAges) {
    Time now = sys_days{2024y / 5 / 1};
    struct Case {
        // Hours run on to 47 and days start at 48 hours, always rounded down. A negative age is a
        // time in the future.
        nanoseconds age;
        const char* text;
    } cases[] = {{59s, "just now"}, {-5min, "just now"},    {60s, "1m ago"},          {59min + 59s, "59m ago"},
                 {61min, "1h ago"}, {30h, "30h ago"},       {47h + 59min, "47h ago"}, {48h, "2d ago"},
                 {72h, "3d ago"},   {24h * 400, "400d ago"}};
    for (const auto& c : cases) EXPECT_EQ(ago(now - c.age, now), c.text);
    // The earliest time lies 106751 full days before 1970 and now 19844 after it. That gap is
    // wider than 64-bit nanoseconds can hold, so a plain subtraction would overflow.
    EXPECT_EQ(ago(Time::min(), now), "126595d ago");
    EXPECT_EQ(ago(Time::max(), now), "just now");
}

TEST(Trunc, CountsCodePointsAndFlattensLines) {
    EXPECT_EQ(trunc("one\ntwo\nthree", 100), "one two three");
    // Only line feeds become spaces; tabs and carriage returns stay.
    EXPECT_EQ(trunc("a\tb\r", 10), "a\tb\r");
    std::string host(61, 'h');
    std::string cut = trunc(host, 60);
    // The ellipsis counts towards the limit: 59 letters and one sign make 60.
    EXPECT_EQ(cut, std::string(59, 'h') + "…");
    EXPECT_EQ(trunc("ééééé", 3), "éé…");
    EXPECT_EQ(trunc("abc", 3), "abc");
    EXPECT_EQ(trunc("abcd", 1), "…");
}

TEST(ShortRef, FirstSevenBytes) {
    EXPECT_EQ(shortRef("0123456789abcdef0123456789abcdef01234567"), "0123456");
    EXPECT_EQ(shortRef("abc"), "abc");
    EXPECT_EQ(shortRef("1234567"), "1234567");
}

TEST(Mb, KilobytesBelowAMegabyte) {
    struct Case {
        // Below 1048576 the size is whole kilobytes rounded down, 1048575 giving 1023, but never
        // less than 1.
        int64_t bytes;
        const char* text;
    } cases[] = {{0, "1 KB"},          {1023, "1 KB"},      {2048, "2 KB"},
                 {1048575, "1023 KB"}, {1048576, "1.0 MB"}, {5 * 1048576 + 524288, "5.5 MB"},
                 {-5, "1 KB"}};
    for (const auto& c : cases) EXPECT_EQ(mb(c.bytes), c.text) << c.bytes;
}

TEST(ProgressLine, FitsTheWidthWithTheLastColumnFree) {
    struct Case {
        // The full line has 61 code points, so it needs 62 columns. At 61 the bar gives up a cell,
        // and at 43 the sizes go and the bar grows again. Ten cells are the least; below that the
        // line is empty.
        int columns;
        const char* line;
    } cases[] = {
        {120, "Uploading [███████·····················]  25% 512 KB / 2.0 MB"},
        {62, "Uploading [███████·····················]  25% 512 KB / 2.0 MB"},
        {61, "Uploading [██████·····················]  25% 512 KB / 2.0 MB"},
        {44, "Uploading [██········]  25% 512 KB / 2.0 MB"},
        {43, "Uploading [██████···················]  25%"},  // the sizes go before the bar gets narrower
        {40, "Uploading [█████·················]  25%"},
        {28, "Uploading [██········]  25%"},
        {27, ""},
        {0, ""},
    };
    for (const auto& c : cases) {
        std::string line = progressLine("Uploading", 512 * 1024, 2 * 1048576, c.columns);
        EXPECT_EQ(line, c.line) << c.columns;
        // The max() lets the empty line pass at 0 columns, where no length could be smaller.
        EXPECT_LT(codePoints(line), static_cast<size_t>(std::max(c.columns, 1))) << c.columns;
    }
}

}  // namespace brontavel
