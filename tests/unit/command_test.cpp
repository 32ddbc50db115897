/*
 * Checks the argument rules and the flag that takes a count, without parsing a whole command line.
 * The rules are called directly with a list of arguments, and the flag is looked up by name and
 * set from text, which writes through to the shared options.
 */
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

TEST(Flags, CountTakesAWholeNumberFromOne) {
    Command cmd{"list", "List"};
    struct Options {
        int limit = 0;
    };
    auto o = std::make_shared<Options>();
    cmd.flag(o, &Options::limit, "limit", 0, "only the newest N");
    Flag& limit = *cmd.flag("limit");
    // A limit of 0 stands for no limit given, so the flag shows no default.
    EXPECT_EQ(limit.defaultText, "");
    // Leading zeros don't change the base: "007" is plain 7.
    for (auto [text, value] : {std::pair{"10", 10}, {"1", 1}, {"007", 7}}) {
        ASSERT_TRUE(limit.set(text)) << text;
        EXPECT_EQ(o->limit, value);
    }
    // Signs, fractions and trailing letters are refused, and so is 99999999999, which doesn't fit
    // a 32-bit int.
    for (const char* bad : {"", "-1", "+3", "3x", "1.5", "99999999999"}) {
        auto set = limit.set(bad);
        ASSERT_FALSE(set) << bad;
        EXPECT_EQ(set.error().text, std::string("invalid argument \"") + bad +
                                        "\" for \"--limit\" flag: expected a whole number, such as 10");
    }
    // Zero is a whole number but too small, so it gets a message of its own.
    for (const char* zero : {"0", "000"}) {
        auto set = limit.set(zero);
        ASSERT_FALSE(set) << zero;
        EXPECT_EQ(set.error().text, std::string("invalid argument \"") + zero +
                                        "\" for \"--limit\" flag: expected a whole number from 1 up, such as 10");
    }
}

}  // namespace brontavel
