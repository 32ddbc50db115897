#include "base/ordered_work.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace brontavel {

namespace {

struct Item {
    int number = 0;
    int square = 0;
    std::thread::id worker;
};

OrderedWork<Item>::Work squaring(std::atomic<int>& workers) {
    ++workers;
    return [](Item& i) {
        // Early items take longest, so they finish last.
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (20 - i.number % 20)));
        i.square = i.number * i.number;
        i.worker = std::this_thread::get_id();
    };
}

}  // namespace

TEST(OrderedWork, ItemsComeBackInTheOrderGivenWhateverOrderTheyFinishIn) {
    std::atomic<int> workers = 0;
    OrderedWork<Item> work(4, [&] { return squaring(workers); });
    std::set<std::thread::id> threads;
    for (int n = 0; n < 100; ++n) work.submit({n});
    work.close();
    int expected = 0;
    while (auto item = work.next()) {
        EXPECT_EQ(item->number, expected);
        EXPECT_EQ(item->square, expected * expected);
        threads.insert(item->worker);
        ++expected;
    }
    EXPECT_EQ(expected, 100);
    EXPECT_GT(threads.size(), 1u);
    EXPECT_LE(workers.load(), 4);  // each thread made its worker once
    EXPECT_EQ(static_cast<size_t>(workers.load()), threads.size());
}

TEST(OrderedWork, AGiverWaitsForRoomWhileATakerOnAnotherThreadDrains) {
    std::atomic<int> workers = 0;
    OrderedWork<Item> work(2, [&] { return squaring(workers); });
    std::atomic<size_t> mostInFlight = 0;
    std::thread giver([&] {
        for (int n = 0; n < 200; ++n) {
            work.waitForRoom(10);
            work.submit({n}, 1);
            mostInFlight = std::max(mostInFlight.load(), work.size());
        }
        work.close();
    });
    int taken = 0;
    while (auto item = work.next()) EXPECT_EQ(item->number, taken++);
    giver.join();
    EXPECT_EQ(taken, 200);
    EXPECT_LE(mostInFlight.load(), 10u);
}

TEST(OrderedWork, ClosedAndEmptyGivesNothing) {
    std::atomic<int> workers = 0;
    OrderedWork<Item> work(1, [&] { return squaring(workers); });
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
        for (int n = 0; n < 1000; ++n) work.submit({n});
    }
    EXPECT_LT(worked.load(), 1000);
}

}  // namespace brontavel
