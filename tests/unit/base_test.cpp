/*
 * Pins down the small helpers for durations, times, text, errors, cancellation and sets of texts.
 * Most tests compare a table of inputs with exact results, so the accepted spellings and printed
 * forms are fixed here. The Context test is the one that uses a second thread, and it joins that
 * thread before reading the shared counter.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/context.hpp"
#include "base/duration.hpp"
#include "base/error.hpp"
#include "base/text.hpp"
#include "base/text_set.hpp"
#include "base/time.hpp"

namespace brontavel {

using namespace std::chrono;

// Units can be chained and carry fractions, so 1.5h and 1h30m give the same 90 minutes. A bare "0"
// is the one number accepted without a unit.
TEST(Duration, ParsesGoStyleDurations) {
    struct Case {
        const char* text;
        nanoseconds want;
    } cases[] = {
        {"0", 0ns},      {"90s", 90s},     {"30m", 30min}, {"6h", 6h},     {"1h30m", 90min},
        {"1.5h", 90min}, {"250ms", 250ms}, {"1us", 1us},   {"1µs", 1us},   {"2ns", 2ns},
        {".5s", 500ms},  {"-1m", -1min},   {"+2s", 2s},    {"1h0m0s", 1h}, {"0.000000001s", 1ns},
    };
    for (const auto& c : cases) {
        auto got = parseDuration(c.text);
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(Duration, RejectsWhatIsNotADuration) {
    // The last two are well formed but too large: 3000000h is about 1.08e19 nanoseconds, past the
    // 9.2e18 that a signed 64-bit count holds.
    for (const char* bad : {"", "5x", "5", "h", ".s", "1h-2m", "-", "1e3s", "99999999999999999999h", "3000000h"})
        EXPECT_FALSE(parseDuration(bad)) << bad;
}

// From a minute up the smaller units are written even when zero, as in 1h0m0s. Below a second the
// unit changes instead, so 250ms isn't 0.25s.
TEST(Duration, FormatsInStandardForm) {
    struct Case {
        nanoseconds d;
        const char* want;
    } cases[] = {
        {1h, "1h0m0s"}, {24h, "24h0m0s"}, {30min, "30m0s"},        {0ns, "0s"},  {1500ms, "1.5s"}, {250ms, "250ms"},
        {1us, "1µs"},   {7ns, "7ns"},     {90min + 5s, "1h30m5s"}, {-2s, "-2s"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDuration(c.d), c.want);
}

TEST(Time, ParsesRfc3339WithOrWithoutFractionAndAnyOffset) {
    Time base = sys_days{2024y / 5 / 1} + 10h;
    EXPECT_EQ(parseRfc3339("2024-05-01T10:00:00Z"), base);
    EXPECT_EQ(parseRfc3339("2024-05-01T10:00:00.250Z"), base + 250ms);
    EXPECT_EQ(parseRfc3339("2024-05-01T10:00:00.123456789Z"), base + 123456789ns);
    // An offset is subtracted to reach UTC: 12:30 at +02:30 and 05:00 at -05:00 are both 10:00.
    EXPECT_EQ(parseRfc3339("2024-05-01T12:30:00+02:30"), base);
    EXPECT_EQ(parseRfc3339("2024-05-01T05:00:00-05:00"), base);
    // The calendar is checked too, so February 30 is refused, and a time without an offset is not
    // assumed to be UTC.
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

TEST(Text, CountsAndCutsCodePoints) {
    EXPECT_EQ(codePoints("héllo…"), 6u);
    EXPECT_EQ(codePoints("\xff\xfe"), 2u);  // invalid bytes count one each
    EXPECT_EQ(firstCodePoints("añb", 2), "añ");
    EXPECT_EQ(firstCodePoints("ab", 5), "ab");
}

TEST(Text, QuotesLikePercentQ) {
    EXPECT_EQ(quote("extra"), "\"extra\"");
    EXPECT_EQ(quote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\x01\"");
    EXPECT_EQ(quote("né"), "\"né\"");
}

// Wrapping puts new words in front of the text but must keep the kind of error, so a cancellation
// is still recognised two layers up.
TEST(Error, WrappedCancellationIsStillCancellation) {
    Error inner = wrap("couldn't reach https://x", cancelledError());
    Error outer = wrap("deploying", inner);
    EXPECT_TRUE(isCancelled(outer));
    EXPECT_EQ(outer.text, "deploying: couldn't reach https://x: context canceled");
    EXPECT_FALSE(isCancelled(errorf("plain")));
}

TEST(Context, CancelWakesSleepersAndWakers) {
    Context ctx;
    int woken = 0;
    auto sub = ctx.onCancel([&] { ++woken; });
    auto start = steady_clock::now();
    std::thread canceller([&] {
        std::this_thread::sleep_for(20ms);
        ctx.cancel();
        ctx.cancel();  // only the first acts
    });
    auto slept = ctx.sleepFor(10s);
    // Joining first makes sure the second cancel has also run before woken is read.
    canceller.join();
    EXPECT_FALSE(slept);
    EXPECT_TRUE(isCancelled(slept.error()));
    // The bound is far below the 10 seconds asked for, so passing it shows that the cancel ended
    // the sleep.
    EXPECT_LT(steady_clock::now() - start, 2s);
    EXPECT_EQ(woken, 1);
    EXPECT_FALSE(ctx.check());
}

TEST(Context, SleepRunsItsCourseWhenNotCancelled) {
    Context ctx;
    EXPECT_TRUE(ctx.sleepFor(5ms));
}

TEST(TextSet, AddsEachTextOnce) {
    TextSet set;
    EXPECT_TRUE(set.insert(""));
    EXPECT_FALSE(set.insert(""));
    for (int i = 0; i < 5000; ++i) EXPECT_TRUE(set.insert("id-" + std::to_string(i)));
    for (int i = 0; i < 5000; i += 7) EXPECT_FALSE(set.insert("id-" + std::to_string(i)));
    // Differs from "id-1" only after a zero byte, so a set that compared C strings would take it
    // for a repeat.
    EXPECT_TRUE(set.insert(std::string("id-1\0x", 6)));
    // The empty text, the 5000 ids and the one with the zero byte make 5002.
    EXPECT_EQ(set.size(), 5002u);
}

}  // namespace brontavel
