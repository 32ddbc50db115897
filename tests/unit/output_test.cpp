#include <gtest/gtest.h>

#include <string>

#include "ui/output.hpp"

namespace brontavel {

TEST(CompleteLength, HoldsBackAnUnfinishedCharacterOrSequence) {
    struct Case {
        std::string text;
        size_t length;
    } cases[] = {
        {"plain", 5},
        {"", 0},
        {"é", 2},
        {"a\xC3", 1},  // é without its second byte
        {"✓", 3},
        {"a\xE2\x9C", 1},         // ✓ without its last byte
        {"\xF0\x9F\x98\x80", 4},  // a four-byte character
        {"a\xF0\x9F\x98", 1},
        {"x\033[31mred\033[0m", 13},
        {"x\033[3", 1},  // colour sequence cut before its letter
        {"x\033", 1},
        {"\033[K", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(completeLength(c.text), c.length) << c.text;
}

}  // namespace brontavel
