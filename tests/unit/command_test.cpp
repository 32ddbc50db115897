#include <gtest/gtest.h>

#include "cli/command.hpp"

namespace brontavel {

TEST(ArgRules, Texts) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ArgRule::atMost(1).check(V{"a", "b"}, "x").error().text, "accepts at most 1 arg(s), received 2");
    EXPECT_EQ(ArgRule::between(1, 2).check(V{}, "x").error().text, "accepts between 1 and 2 arg(s), received 0");
    EXPECT_EQ(ArgRule::exactly(1).check(V{}, "x").error().text, "accepts 1 arg(s), received 0");
    EXPECT_EQ(ArgRule::none().check(V{"e"}, "b w").error().text, "unknown command \"e\" for \"b w\"");
    EXPECT_TRUE(ArgRule::between(1, 2).check(V{"a", "b"}, "x"));
}

}  // namespace brontavel
