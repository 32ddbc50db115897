#include <gtest/gtest.h>

#include <string>

#include "commands/seen_records.hpp"

namespace brontavel {

TEST(SeenRecords, EachIdIsNewOnce) {
    SeenRecords seen;
    EXPECT_TRUE(seen.firstTime("a"));
    EXPECT_TRUE(seen.firstTime("b"));
    EXPECT_FALSE(seen.firstTime("a"));
    EXPECT_FALSE(seen.firstTime("b"));
    EXPECT_TRUE(seen.firstTime(""));
    EXPECT_FALSE(seen.firstTime(""));
}

TEST(SeenRecords, AServiceThatStartsOverPrintsNothingTwice) {
    SeenRecords seen;
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(seen.firstTime("r" + std::to_string(i)));
    // A reconnect that ignored the resume point sends everything again, then goes on.
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(seen.firstTime("r" + std::to_string(i)));
    EXPECT_TRUE(seen.firstTime("r1000"));
}

TEST(SeenRecords, ARecordIsRecognisedForTheWholeWindow) {
    SeenRecords seen;
    ASSERT_TRUE(seen.firstTime("early"));
    for (size_t i = 0; i < SeenRecords::recentRecords; ++i) ASSERT_TRUE(seen.firstTime("n" + std::to_string(i)));
    EXPECT_FALSE(seen.firstTime("early"));
    EXPECT_FALSE(seen.firstTime("n0"));
    // Far beyond the window the oldest ids are let go: memory does not grow with the log.
    for (size_t i = 0; i < 2 * SeenRecords::recentRecords; ++i) ASSERT_TRUE(seen.firstTime("m" + std::to_string(i)));
    EXPECT_TRUE(seen.firstTime("early"));
}

}  // namespace brontavel
