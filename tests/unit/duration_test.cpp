/*
 * Runs tables of texts and nanosecond counts through parseDuration and formatDuration. Parsing
 * takes several spellings of one value and is exact up to both ends of the signed 64-bit range;
 * formatting gives a single standard form.
 */
#include <gtest/gtest.h>

#include "base/duration.hpp"

namespace brontavel {

using namespace std::chrono;

TEST(Duration, ParsesGoStyleDurations) {
    // 2562047h is 9223369200s and 47m16.854775807s adds 2836.854775807s, which together make
    // exactly nanoseconds::max().
    struct Case {
        const char* text;
        nanoseconds want;
    } cases[] = {
        {"0", 0ns},
        {"90s", 90s},
        {"30m", 30min},
        {"6h", 6h},
        {"1h30m", 90min},
        {"1.5h", 90min},
        {"250ms", 250ms},
        {"1us", 1us},
        {"1µs", 1us},
        {"2ns", 2ns},
        {".5s", 500ms},
        {"-1m", -1min},
        {"+2s", 2s},
        {"1h0m0s", 1h},
        {"0.000000001s", 1ns},
        {"9223372036854775807ns", nanoseconds::max()},
        {"-9223372036854775808ns", nanoseconds::min()},
        {"2562047h47m16.854775807s", nanoseconds::max()},
    };
    for (const auto& c : cases) {
        auto got = parseDuration(c.text);
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(Duration, RejectsWhatIsNotADuration) {
    // Only zero goes without a unit, and a sign may stand only at the front. The last three lie
    // one nanosecond outside the range.
    for (const char* bad : {"", "5x", "5", "h", ".s", "1h-2m", "-", "1e3s", "99999999999999999999h", "3000000h",
                            "9223372036854775808ns", "-9223372036854775809ns", "2562047h47m16.854775808s"})
        EXPECT_FALSE(parseDuration(bad)) << bad;
}

TEST(Duration, FormatsInStandardForm) {
    // Hours are the largest unit, and zero minutes and seconds after them are still written; below
    // a second the unit shrinks instead.
    struct Case {
        nanoseconds d;
        const char* want;
    } cases[] = {
        {1h, "1h0m0s"}, {24h, "24h0m0s"}, {30min, "30m0s"},        {0ns, "0s"},  {1500ms, "1.5s"}, {250ms, "250ms"},
        {1us, "1µs"},   {7ns, "7ns"},     {90min + 5s, "1h30m5s"}, {-2s, "-2s"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDuration(c.d), c.want);
}

}  // namespace brontavel
