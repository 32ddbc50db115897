#include <gtest/gtest.h>

#include "base/time.hpp"

namespace brontavel {

using namespace std::chrono;

TEST(Time, ParsesRfc3339WithOrWithoutFractionAndAnyOffset) {
    Time base = sys_days{2024y / 5 / 1} + 10h;
    EXPECT_EQ(parseRfc3339("2024-05-01T10:00:00Z"), base);
    EXPECT_EQ(parseRfc3339("2024-05-01T10:00:00.250Z"), base + 250ms);
    EXPECT_EQ(parseRfc3339("2024-05-01T10:00:00.123456789Z"), base + 123456789ns);
    EXPECT_EQ(parseRfc3339("2024-05-01T12:30:00+02:30"), base);
    EXPECT_EQ(parseRfc3339("2024-05-01T05:00:00-05:00"), base);
    for (const char* bad : {"2024-05-01", "2024-05-01 10:00:00Z", "2024-02-30T10:00:00Z", "2024-05-01T10:00:00",
                            "2024-05-01T10:00:00.Z", "2024-05-01T25:00:00Z", "yesterday"})
        EXPECT_FALSE(parseRfc3339(bad)) << bad;
}

TEST(Time, HeldAtTheEndsOfWhatNanosecondsReach) {
    EXPECT_EQ(parseRfc3339("2262-04-11T23:47:15.5Z"), Time{sys_days{2262y / 4 / 11} + 23h + 47min + 15500ms});
    EXPECT_EQ(parseRfc3339("1677-09-21T00:12:44Z"), Time{sys_days{1677y / 9 / 21} + 12min + 44s});
    for (const char* late : {"2262-04-11T23:47:17Z", "9999-12-31T23:59:59.999999999Z", "2262-04-11T20:00:00-05:00"})
        EXPECT_EQ(parseRfc3339(late), Time::max()) << late;
    for (const char* early : {"1677-09-21T00:12:43Z", "0000-01-01T00:00:00Z", "1677-09-21T05:00:00+05:00"})
        EXPECT_EQ(parseRfc3339(early), Time::min()) << early;
}

TEST(Time, FormatsUtcWithTrimmedFraction) {
    Time base = sys_days{2024y / 5 / 1} + 10h;
    EXPECT_EQ(formatRfc3339(base), "2024-05-01T10:00:00Z");
    EXPECT_EQ(formatRfc3339(base + 500ms), "2024-05-01T10:00:00.5Z");
    EXPECT_EQ(formatRfc3339(base + 1ns), "2024-05-01T10:00:00.000000001Z");
    EXPECT_EQ(formatRfc3339(Time{} - 1ns), "1969-12-31T23:59:59.999999999Z");
    EXPECT_EQ(formatRfc3339(Time::min()), "1677-09-21T00:12:43.145224192Z");
    EXPECT_EQ(formatRfc3339(Time::max()), "2262-04-11T23:47:16.854775807Z");
}

}  // namespace brontavel
