/*
 * Runs command lines through a small sample command tree and checks what the parser stored, ran,
 * printed or refused. After run, the tree's own fields tell what happened: o holds the flag
 * values, args the remaining arguments, ran whether the command was called, and printed the help
 * text. Cases build a new tree each time, so no flag value carries over.
 */
#include <gtest/gtest.h>

#include "support/sample_tree.hpp"

namespace brontavel {

TEST(Parser, FlagSpellings) {
    using V = std::vector<std::string>;
    struct Case {
        // A short flag may have its value attached, with or without "=", or take the next
        // argument; in "-am" the a is set first and m then takes "x". A flag that needs a value
        // takes whatever follows, so "--new --preview" names the project "--preview". After "--"
        // nothing is a flag, and a lone "-" is an ordinary argument. The last of several equal
        // flags wins.
        V argv;
        std::string name, message;
        // preview starts as true and all as false, as the rows that don't name them show.
        bool preview, all;
        V args;
    } cases[] = {
        {{"deploy", "--new", "shop"}, "shop", "", true, false, {}},
        {{"deploy", "--new=shop"}, "shop", "", true, false, {}},
        {{"deploy", "--new="}, "", "", true, false, {}},
        {{"deploy", "-m", "msg"}, "", "msg", true, false, {}},
        {{"deploy", "-mmsg"}, "", "msg", true, false, {}},
        {{"deploy", "-m=msg"}, "", "msg", true, false, {}},
        {{"deploy", "-am", "x"}, "", "x", true, true, {}},
        {{"deploy", "--preview=false"}, "", "", false, false, {}},
        {{"deploy", "--preview=F", "--all=T"}, "", "", false, true, {}},
        {{"deploy", "-a=0"}, "", "", true, false, {}},
        {{"deploy", "a", "--new", "n", "b"}, "n", "", true, false, {"a", "b"}},
        {{"deploy", "--", "--new", "-m"}, "", "", true, false, {"--new", "-m"}},
        {{"deploy", "--new", "a", "--new", "b"}, "b", "", true, false, {}},
        {{"deploy", "--new", "--preview"}, "--preview", "", true, false, {}},
        {{"deploy", "logs"}, "", "", true, false, {"logs"}},
        {{"deploy", "-"}, "", "", true, false, {"-"}},
    };
    for (const auto& c : cases) {
        SampleTree t;
        auto s = t.run(c.argv);
        ASSERT_TRUE(s) << s.error().text;
        EXPECT_TRUE(t.ran);
        EXPECT_EQ(t.o->name, c.name);
        EXPECT_EQ(t.o->message, c.message);
        EXPECT_EQ(t.o->preview, c.preview);
        EXPECT_EQ(t.o->all, c.all);
        EXPECT_EQ(t.args, c.args);
    }
}

TEST(Parser, Durations) {
    SampleTree t;
    ASSERT_TRUE(t.run({"deploy", "--since", "90m"}));
    EXPECT_EQ(t.o->since, std::chrono::minutes(90));
    SampleTree u;
    // Zero needs no unit, though other numbers do.
    ASSERT_TRUE(u.run({"deploy", "-s0"}));
    EXPECT_EQ(u.o->since, Duration{0});
}

TEST(Parser, FirstErrorInOrderWins) {
    struct Case {
        // Flags are read from left to right, and the number of arguments is checked only
        // afterwards: "a b c --foo" reports the flag, and only without it is the count refused. A
        // near miss brings a suggestion when the command has such a flag, so "--verison" gets one
        // at the root but not after deploy.
        std::vector<std::string> argv;
        const char* error;
    } cases[] = {
        {{"deploy", "--foo", "--since", "5x"}, "unknown flag: --foo"},
        {{"deploy", "--since", "5x", "--foo"},
         "invalid argument \"5x\" for \"-s, --since\" flag: invalid duration \"5x\" (use a number and a unit, such as "
         "90s, 30m or 6h)"},
        {{"deploy", "-ax"}, "unknown shorthand flag: 'x' in -ax"},
        {{"deploy", "a", "b", "c", "--foo"}, "unknown flag: --foo"},
        {{"deploy", "a", "b", "c"}, "accepts at most 2 arg(s), received 3"},
        {{"logs", "x"}, "unknown command \"x\" for \"tool logs\""},
        {{"deplo"}, "unknown command \"deplo\" for \"tool\"\n\nDid you mean this?\n\tdeploy\n"},
        {{"deploy", "--previwe"}, "unknown flag: --previwe\n\nDid you mean this?\n\t--preview\n"},
        {{"deploy", "--hepl"}, "unknown flag: --hepl\n\nDid you mean this?\n\t--help\n"},
        {{"--verison"}, "unknown flag: --verison\n\nDid you mean this?\n\t--version\n"},
        {{"deploy", "--verison"}, "unknown flag: --verison"},
        {{"deploy", "--="}, "unknown flag: --"},
        {{"deploy", "--preview=yes"}, "invalid argument \"yes\" for \"--preview\" flag: expected true or false"},
    };
    for (const auto& c : cases) {
        SampleTree t;
        auto s = t.run(c.argv);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text, c.error);
        // An error stops the command from running, even when the flags before it were good, as
        // with the a in "-ax".
        EXPECT_FALSE(t.ran);
    }
}

TEST(Parser, HelpWinsOverRunningAndGroupsShowHelp) {
    SampleTree t;
    // Help succeeds without calling the command, even after an argument that would otherwise be
    // used.
    ASSERT_TRUE(t.run({"deploy", "x", "-h"}));
    EXPECT_FALSE(t.ran);
    EXPECT_NE(t.printed.find("Usage:\n  tool deploy [project] [flags]\n"), std::string::npos);
    SampleTree u;
    // An empty command line stops at the root, a group with nothing of its own to run, so its
    // command list is printed and no error is given.
    ASSERT_TRUE(u.run({}));
    EXPECT_NE(u.printed.find("Available Commands:\n"), std::string::npos);
}

}  // namespace brontavel
