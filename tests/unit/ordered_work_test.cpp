/*
 * Checks that items worked on by several threads come back in the order given, within the limits
 * on threads and on weight in flight. Items go in through submit, a worker made by the supplied
 * function changes each in place, and next hands them back until the work is closed and empty.
 * Tally supplies the workers and records what they did; they hold a pointer to it, so it is
 * declared before the OrderedWork and outlives it.
 */
#include "base/ordered_work.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace brontavel {

namespace {

struct Item {
    int number = 0;
    int square = 0;
    std::thread::id worker;
};

// What the workers of one OrderedWork did. How many threads it starts depends on how the machine
// schedules them, so only the limits are checked, never that each thread got work.
struct Tally {
    static constexpr int items = 200;
    std::mutex mutex;
    // A multiset keeps repeats, so a thread that made two workers shows as a larger count than the
    // set of distinct threads.
    std::multiset<std::thread::id> makers;  // the threads that called newWorker, once per call
    // One counter per item number: a lost item reads 0, one worked twice reads 2.
    std::array<std::atomic<int>, items> worked{};
    std::atomic<int> running = 0, mostRunning = 0;

    std::function<OrderedWork<Item>::Work()> newWorker() {
        return [this] {
            std::lock_guard lock(mutex);
            makers.insert(std::this_thread::get_id());
            return [this](Item& i) {
                int now = ++running;
                int most = mostRunning.load();
                // Raises the maximum without a lock. A failed exchange loads the current value
                // into most, so the loop ends once this thread has stored its count or another has
                // stored one at least as high.
                while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
                }
                // Early items take longest, so they finish last.
                std::this_thread::sleep_for(std::chrono::microseconds(50 * (20 - i.number % 20)));
                i.square = i.number * i.number;
                i.worker = std::this_thread::get_id();
                ++worked[i.number];
                --running;
            };
        };
    }
};

}  // namespace

TEST(OrderedWork, ItemsComeBackInTheOrderGivenEachWorkedOnceByAtMostTheThreadsAllowed) {
    Tally tally;
    std::set<std::thread::id> threads;
    {
        OrderedWork<Item> work(4, tally.newWorker());
        // All items are given before any is taken, on one thread, so submit must not wait for a
        // taker.
        for (int n = 0; n < Tally::items; ++n) work.submit({n});
        work.close();
        int expected = 0;
        while (auto item = work.next()) {
            EXPECT_EQ(item->number, expected);
            EXPECT_EQ(item->square, expected * expected);
            threads.insert(item->worker);
            ++expected;
        }
        EXPECT_EQ(expected, Tally::items);
    }
    for (int n = 0; n < Tally::items; ++n) EXPECT_EQ(tally.worked[n].load(), 1) << "item " << n;
    EXPECT_LE(tally.mostRunning.load(), 4);
    // Each thread made its worker once, and only threads that made one worked.
    std::set<std::thread::id> makers(tally.makers.begin(), tally.makers.end());
    EXPECT_EQ(makers.size(), tally.makers.size());
    EXPECT_LE(makers.size(), 4u);
    // std::includes needs sorted ranges, which sets provide.
    EXPECT_TRUE(std::includes(makers.begin(), makers.end(), threads.begin(), threads.end()));
}

TEST(OrderedWork, AGiverWaitsForRoomWhileATakerOnAnotherThreadDrains) {
    Tally tally;
    OrderedWork<Item> work(2, tally.newWorker());
    std::atomic<size_t> mostInFlight = 0;
    std::thread giver([&] {
        for (int n = 0; n < Tally::items; ++n) {
            // Waits until less than 10 is in flight. Each item weighs 1, so the submit that
            // follows brings it to 10 at most.
            work.waitForRoom(10);
            work.submit({n}, 1);
            // Only the giver writes this value, so reading and storing it in separate steps loses
            // nothing.
            mostInFlight = std::max(mostInFlight.load(), work.size());
        }
        work.close();
    });
    int taken = 0;
    while (auto item = work.next()) EXPECT_EQ(item->number, taken++);
    giver.join();
    EXPECT_EQ(taken, Tally::items);
    EXPECT_LE(mostInFlight.load(), 10u);
    EXPECT_LE(tally.mostRunning.load(), 2);
}

TEST(OrderedWork, ClosedAndEmptyGivesNothing) {
    Tally tally;
    OrderedWork<Item> work(1, tally.newWorker());
    work.close();
    EXPECT_FALSE(work.next());
}

TEST(OrderedWork, ItemsNeverTakenBackAreDroppedWhenTheWorkEnds) {
    std::atomic<int> worked = 0;
    {
        OrderedWork<Item> work(1, [&]() -> OrderedWork<Item>::Work {
            return [&](Item&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++worked;
            };
        });
        // One thread needs at least a second for 1000 items of 1 ms, but the block ends as soon as
        // they are given. A count below 1000 shows that the destructor drops what is waiting
        // instead of finishing it.
        for (int n = 0; n < 1000; ++n) work.submit({n});
    }
    EXPECT_LT(worked.load(), 1000);
}

}  // namespace brontavel
