/*
 * Drives the command-line parser, its argument rules and the completion over a small command tree.
 * Tree builds the commands, binds their flags to a shared Options and notes whether and with what
 * arguments the deploy command ran. A test hands run an argument list, then reads the options, the
 * arguments, the printed text or the error. Parsed flags stay in the Options, so each argument
 * list gets a Tree of its own.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/command.hpp"
#include "cli/completion.hpp"

namespace brontavel {

namespace {

// A small tree with every kind of flag, recording what its run function saw.
struct Options {
    std::string name, message;
    // One switch starts on and the other off, so the cases can show both being changed from their
    // defaults.
    bool preview = true, all = false;
    Duration since = std::chrono::hours(1);
};

// The deploy command keeps a pointer to the Tree it was built in, so a Tree must not be copied or
// moved once built.
struct Tree {
    Command root{"tool", "A tool"};
    std::shared_ptr<Options> o = std::make_shared<Options>();
    std::vector<std::string> args;
    bool ran = false;

    Tree() {
        Command deploy{"deploy [project]", "Deploy", ArgRule::atMost(2)};
        deploy.flag(o, &Options::name, "new", 0, "name");
        deploy.flag(o, &Options::message, "message", 'm', "message");
        deploy.flag(o, &Options::preview, "preview", 0, "preview");
        deploy.flag(o, &Options::all, "all", 'a', "all");
        deploy.flag(o, &Options::since, "since", 's', "since");
        // Runs only after parsing has succeeded, so ran staying false tells a test that an error
        // or the help came first.
        deploy.run = [this](Invocation& r) -> Outcome {
            ran = true;
            args = r.args;
            return {};
        };
        Command logs{"logs", "Logs", ArgRule::none()};
        logs.run = [](Invocation&) -> Outcome { return {}; };
        root.children = {std::move(deploy), std::move(logs)};
    }

    // Gives every call fresh streams and a context that isn't cancelled. The output is kept in
    // printed, and an error comes back as the result for the test to compare.
    Outcome run(std::vector<std::string> argv) {
        Context ctx;
        std::istringstream in;
        std::ostringstream out, err;
        Io io{in, out, err};
        auto s = execute(root, {ctx, io, std::move(argv), nullptr});
        printed = out.str();
        EXPECT_EQ(err.str(), "");  // the parser never prints errors itself
        return s;
    }
    std::string printed;
};

}  // namespace

// The value of a flag is the rest of its word or the next word, whatever that looks like: "--new
// --preview" sets the name to "--preview". In -am the letter a is a switch, so m follows in the
// same word and takes "x" as its value. A switch takes a value only after an equals sign, flags
// and arguments may be mixed, and after "--" everything is an argument.
TEST(Parser, FlagSpellings) {
    using V = std::vector<std::string>;
    struct Case {
        V argv;
        std::string name, message;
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
        // A new Tree for each case, so that flags set by an earlier one don't carry over.
        Tree t;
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

// The flag replaces the default of one hour. In -s0 the value is joined to the letter, and a bare
// 0 needs no unit.
TEST(Parser, Durations) {
    Tree t;
    ASSERT_TRUE(t.run({"deploy", "--since", "90m"}));
    EXPECT_EQ(t.o->since, std::chrono::minutes(90));
    Tree u;
    ASSERT_TRUE(u.run({"deploy", "-s0"}));
    EXPECT_EQ(u.o->since, Duration{0});
}

// Words are read from left to right and the first bad flag ends the parse, so swapping --foo and
// "--since 5x" swaps the error. The number of arguments is checked after all flags, which is why
// --foo is reported even with three arguments before it.
TEST(Parser, FirstErrorInOrderWins) {
    struct Case {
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
        {{"deploy", "--preview=yes"}, "invalid argument \"yes\" for \"--preview\" flag: expected true or false"},
    };
    for (const auto& c : cases) {
        Tree t;
        auto s = t.run(c.argv);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text, c.error);
        EXPECT_FALSE(t.ran);
    }
}

// Asking for help succeeds without running the command. A command that only groups others prints
// its help when called bare.
TEST(Parser, HelpWinsOverRunningAndGroupsShowHelp) {
    Tree t;
    ASSERT_TRUE(t.run({"deploy", "x", "-h"}));
    EXPECT_FALSE(t.ran);
    EXPECT_NE(t.printed.find("Usage:\n  tool deploy [project] [flags]\n"), std::string::npos);
    Tree u;
    ASSERT_TRUE(u.run({}));
    EXPECT_NE(u.printed.find("Available Commands:\n"), std::string::npos);
}

// The second parameter of check is the command's full path, and just the rule that takes no
// arguments quotes it. Between includes both ends, so two arguments pass for 1 to 2.
TEST(ArgRules, Texts) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ArgRule::atMost(1).check(V{"a", "b"}, "x").error().text, "accepts at most 1 arg(s), received 2");
    EXPECT_EQ(ArgRule::between(1, 2).check(V{}, "x").error().text, "accepts between 1 and 2 arg(s), received 0");
    EXPECT_EQ(ArgRule::exactly(1).check(V{}, "x").error().text, "accepts 1 arg(s), received 0");
    EXPECT_EQ(ArgRule::none().check(V{"e"}, "b w").error().text, "unknown command \"e\" for \"b w\"");
    EXPECT_TRUE(ArgRule::between(1, 2).check(V{"a", "b"}, "x"));
}

// The last word is the one being completed, and an empty one means the cursor stands after a
// space. After --new that word is the flag's value, for which there is nothing to suggest; once
// the value is given, flags are offered again.
TEST(Completion, CandidatesForCommandsFlagsAndValues) {
    Tree t;
    using V = std::vector<std::string>;
    EXPECT_EQ(candidates(t.root, {"d"}), V{"deploy"});
    EXPECT_EQ(candidates(t.root, {""}), (V{"deploy", "logs"}));
    EXPECT_EQ(candidates(t.root, {"deploy", "--p"}), V{"--preview"});
    EXPECT_EQ(candidates(t.root, {"deploy", "--new", ""}), V{});
    EXPECT_EQ(candidates(t.root, {"deploy", "--new", "x", "--a"}), V{"--all"});
    EXPECT_EQ(candidates(t.root, {"--v"}), V{"--version"});
}

}  // namespace brontavel
