#include <gtest/gtest.h>

#include <sstream>

#include "ui/color.hpp"
#include "ui/display.hpp"
#include "ui/io.hpp"

namespace brontavel {

using namespace std::chrono;

namespace {
struct ColorGuard {
    explicit ColorGuard(bool on) { setColorOn(on); }
    ~ColorGuard() { setColorOn(false); }
};
}  // namespace

TEST(Paint, OnlyWithColourOn) {
    {
        ColorGuard on(true);
        EXPECT_EQ(red("x"), "\033[31mx\033[0m");
        EXPECT_EQ(dim("d"), "\033[2md\033[0m");
        EXPECT_EQ(statusText("ready"), "\033[32m● Ready\033[0m");
        EXPECT_EQ(statusText("Ready"), "Ready");
    }
    EXPECT_EQ(red("x"), "x");
}

TEST(StatusText, EveryWord) {
    struct Case {
        const char *status, *text;
    } cases[] = {{"error", "● Error"},       {"ready", "● Ready"},       {"queued", "○ Queued"},
                 {"building", "◐ Building"}, {"canceled", "○ Canceled"}, {"deploying", "◑ Deploying"},
                 {"Ready", "Ready"},         {"paused", "paused"},       {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(statusText(c.status), c.text) << c.status;
}

TEST(Ago, SwitchesUnitsAtTheRightAges) {
    Time now = sys_days{2024y / 5 / 1};
    struct Case {
        nanoseconds age;
        const char* text;
    } cases[] = {{59s, "just now"}, {-5min, "just now"},    {60s, "1m ago"},          {59min + 59s, "59m ago"},
                 {61min, "1h ago"}, {30h, "30h ago"},       {47h + 59min, "47h ago"}, {48h, "2d ago"},
                 {72h, "3d ago"},   {24h * 400, "400d ago"}};
    for (const auto& c : cases) EXPECT_EQ(ago(now - c.age, now), c.text);
}

TEST(Trunc, CountsCodePointsAndFlattensLines) {
    EXPECT_EQ(trunc("one\ntwo\nthree", 100), "one two three");
    EXPECT_EQ(trunc("a\tb\r", 10), "a\tb\r");
    std::string host(61, 'h');
    std::string cut = trunc(host, 60);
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
        int64_t bytes;
        const char* text;
    } cases[] = {{0, "1 KB"},          {1023, "1 KB"},      {2048, "2 KB"},
                 {1048575, "1023 KB"}, {1048576, "1.0 MB"}, {5 * 1048576 + 524288, "5.5 MB"},
                 {-5, "1 KB"}};
    for (const auto& c : cases) EXPECT_EQ(mb(c.bytes), c.text) << c.bytes;
}

TEST(Ask, ReturnsTrimmedAnswerOrDefault) {
    struct Case {
        const char *input, *answer;
    } cases[] = {{"  shop  \nrest", "shop"}, {"   \n", "my-app"}, {"", "my-app"}, {"last", "last"}};
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out, err;
        Io io{in, out, err};
        EXPECT_EQ(ask(io, "Create one named", "my-app"), c.answer);
        EXPECT_EQ(err.str(), "Create one named (my-app) ");
        EXPECT_EQ(out.str(), "");
    }
}

TEST(ReadLine, TellsEmptyInputFromAnEmptyLine) {
    std::string line;
    std::istringstream empty("");
    EXPECT_FALSE(readLine(empty, line));
    std::istringstream blank("\nnext");
    EXPECT_TRUE(readLine(blank, line));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(readLine(blank, line));
    EXPECT_EQ(line, "next");
}

}  // namespace brontavel
