#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "base/ordered_work.hpp"

namespace brontavel {

namespace {

using Parts = std::vector<int>;

// Doubles each part of an item; waits for `release` first when given one.
OrderedWork<Parts>::Work doubling(std::shared_future<void> release = {}) {
    return [release](Parts& item) {
        if (release.valid()) release.wait();
        for (int& p : item) p *= 2;
    };
}

std::vector<Parts> drain(OrderedWork<Parts>& work) {
    std::vector<Parts> items;
    while (auto item = work.next()) items.push_back(*item);
    return items;
}

}  // namespace

TEST(OrderedWorkGather, APartGoesAtOnceWhenNothingElseIsInFlight) {
    OrderedWork<Parts> work(2, [] { return doubling(); });
    work.gather(1, 1, 100);
    // Not closed: the part must come back without waiting for more parts or the end.
    auto item = work.next();
    ASSERT_TRUE(item);
    EXPECT_EQ(*item, Parts{2});
    EXPECT_EQ(work.size(), 0u);
}

TEST(OrderedWorkGather, PartsGatherWhileAnItemIsInFlightUpToTheItemsWeight) {
    std::promise<void> release;
    OrderedWork<Parts> work(1, [f = release.get_future().share()] { return doubling(f); });
    work.gather(1, 1, 3);  // goes alone, and its worker waits
    for (int p = 2; p <= 8; ++p) work.gather(p, 1, 3);
    EXPECT_EQ(work.size(), 4u);  // {1}, {2,3,4}, {5,6,7} and {8} being gathered
    release.set_value();
    work.close();
    EXPECT_EQ(drain(work), (std::vector<Parts>{{2}, {4, 6, 8}, {10, 12, 14}, {16}}));
}

TEST(OrderedWorkGather, WhatIsGatheredGoesOnceTheTakerHasTakenEverythingElse) {
    std::promise<void> release;
    OrderedWork<Parts> work(1, [f = release.get_future().share()] { return doubling(f); });
    work.gather(1, 1, 100);
    work.gather(2, 1, 100);
    work.gather(3, 1, 100);
    release.set_value();
    // The giver gives nothing more and does not close: the taker alone must get the gathered parts going.
    auto first = work.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Parts{2});
    auto second = work.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (Parts{4, 6}));
}

TEST(OrderedWorkGather, GatheredWeightCountsTowardTheRoomLeft) {
    std::promise<void> release;
    OrderedWork<Parts> work(1, [f = release.get_future().share()] { return doubling(f); });
    work.gather(1, 10, 1000);
    work.gather(2, 10, 1000);  // gathered, not yet given
    std::atomic<bool> roomFound = false;
    std::thread giver([&] {
        work.waitForRoom(15);
        roomFound = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(roomFound);
    release.set_value();
    EXPECT_TRUE(work.next());  // {1}; {2}, still gathered, weighs 10: under 15
    giver.join();
    EXPECT_TRUE(roomFound);
    work.close();
    EXPECT_EQ(drain(work), std::vector<Parts>{{4}});
}

}  // namespace brontavel
