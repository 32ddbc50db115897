#include <gtest/gtest.h>

#include "base/text_set.hpp"

namespace brontavel {

TEST(TextSet, AddsEachTextOnce) {
    TextSet set;
    EXPECT_TRUE(set.insert(""));
    EXPECT_FALSE(set.insert(""));
    for (int i = 0; i < 5000; ++i) EXPECT_TRUE(set.insert("id-" + std::to_string(i)));
    for (int i = 0; i < 5000; i += 7) EXPECT_FALSE(set.insert("id-" + std::to_string(i)));
    EXPECT_TRUE(set.insert(std::string("id-1\0x", 6)));
    EXPECT_EQ(set.size(), 5002u);
}

TEST(TextSet, ClearForgetsEverythingAndTheSetWorksOn) {
    TextSet set;
    EXPECT_FALSE(set.contains("a"));
    set.clear();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3000; ++i) EXPECT_TRUE(set.insert("id-" + std::to_string(i)));
        EXPECT_TRUE(set.contains("id-2999"));
        EXPECT_FALSE(set.contains("id-3000"));
        set.clear();
        EXPECT_EQ(set.size(), 0u);
        EXPECT_FALSE(set.contains("id-0"));
    }
}

}  // namespace brontavel
