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

TEST(Time, FormatsUtcWithTrimmedFraction) {
    Time base = sys_days{2024y / 5 / 1} + 10h;
    EXPECT_EQ(formatRfc3339(base), "2024-05-01T10:00:00Z");
    EXPECT_EQ(formatRfc3339(base + 500ms), "2024-05-01T10:00:00.5Z");
    EXPECT_EQ(formatRfc3339(base + 1ns), "2024-05-01T10:00:00.000000001Z");
}

}  // namespace brontavel
