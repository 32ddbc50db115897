/*
 * Checks that cancelling a Context from another thread ends a sleep early and runs the onCancel
 * callback once, and that an undisturbed sleep succeeds.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/context.hpp"

namespace brontavel {

using namespace std::chrono;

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
    canceller.join();
    EXPECT_FALSE(slept);
    EXPECT_TRUE(isCancelled(slept.error()));
    // Far below the 10 s asked for, yet with room for a slow machine.
    EXPECT_LT(steady_clock::now() - start, 2s);
    EXPECT_EQ(woken, 1);
    EXPECT_FALSE(ctx.check());
}

TEST(Context, SleepRunsItsCourseWhenNotCancelled) {
    Context ctx;
    EXPECT_TRUE(ctx.sleepFor(5ms));
}

}  // namespace brontavel
