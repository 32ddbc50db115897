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

}  // namespace brontavel
