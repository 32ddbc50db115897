/*
 * Completes partial command lines against the sample command tree and checks which values are
 * offered and in what order. The last word is the one being completed and the words before it set
 * the context. Most tests go through values(), which keeps only each candidate's value; the last
 * one runs __complete through execute() to check the printed form as well.
 */
#include <gtest/gtest.h>

#include "cli/completion.hpp"
#include "support/sample_tree.hpp"

namespace brontavel {

namespace {

// The candidates' values for words, in a run of their own.
std::vector<std::string> values(const Command& root, const std::vector<std::string>& words) {
    Context ctx;
    std::istringstream in;
    std::ostringstream out, err;
    Io io{in, out, err};
    Invocation r{ctx, io, {}, nullptr};
    std::vector<std::string> found;
    for (const auto& c : candidates(root, words, r)) found.push_back(c.value);
    return found;
}

}  // namespace

TEST(Completion, CandidatesForCommandsFlagsAndValues) {
    SampleTree t;
    using V = std::vector<std::string>;
    EXPECT_EQ(values(t.root, {"d"}), V{"deploy"});
    EXPECT_EQ(values(t.root, {""}), (V{"deploy", "logs"}));
    EXPECT_EQ(values(t.root, {"\"\""}), (V{"deploy", "logs"}));  // an empty word as older PowerShell passes it
    EXPECT_EQ(values(t.root, {"deploy", "--p"}), V{"--preview"});
    // The empty word is the value of --new, so neither commands nor flags are offered. Once that
    // value is given, as in the next check, flags come back.
    EXPECT_EQ(values(t.root, {"deploy", "--new", ""}), V{});
    EXPECT_EQ(values(t.root, {"deploy", "--new", "x", "--a"}), V{"--all"});
    EXPECT_EQ(values(t.root, {"--v"}), V{"--version"});
}

TEST(Completion, CompletersGetTheTypedArgumentsAndTheirValuesAreFiltered) {
    SampleTree t;
    Command& deploy = *t.root.child("deploy");
    std::vector<std::vector<std::string>> asked;
    Completer names = [&asked](Invocation&, const std::vector<std::string>& typed) {
        // Logging each call lets the test check both how often the completer ran and what it was
        // given.
        asked.push_back(typed);
        return std::vector<Candidate>{{"shop", "https://shop.app"}, {"site", ""}, {"blog", ""}};
    };
    deploy.completeArgs = names;
    deploy.flag("new")->complete = names;
    using V = std::vector<std::string>;
    EXPECT_EQ(values(t.root, {"deploy", "s"}), (V{"shop", "site"}));
    EXPECT_EQ(values(t.root, {"deploy", "--preview", "-m", "msg", ""}), (V{"shop", "site", "blog"}));
    EXPECT_EQ(values(t.root, {"deploy", "first", "b"}), V{"blog"});
    EXPECT_EQ(values(t.root, {"deploy", "first", "--new", "b"}), V{"blog"});  // a flag's value, whatever came before
    EXPECT_EQ(values(t.root, {"deploy", "--new=s"}), (V{"--new=shop", "--new=site"}));
    EXPECT_EQ(values(t.root, {"deploy", "--message=s"}), V{});  // no completer: the shell's paths
    // One entry per call, in the order above. Flags and their values are left out, so "--preview
    // -m msg" gives an empty list, and a flag's value is asked for without the "first" before it.
    // The --message line adds no entry.
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{}, {}, {"first"}, {}, {}}));
    // Flags and commands are never asked for.
    EXPECT_EQ(values(t.root, {"deploy", "--s"}), V{"--since"});
    EXPECT_EQ(asked.size(), 5u);
}

TEST(Completion, HelpCompletesCommandNames) {
    SampleTree t;
    addBuiltins(t.root);
    using V = std::vector<std::string>;
    EXPECT_EQ(values(t.root, {"help", ""}), (V{"deploy", "logs", "completion", "help"}));
    EXPECT_EQ(values(t.root, {"help", "l"}), V{"logs"});
    // After a command's name, help goes on with that command's own arguments.
    EXPECT_EQ(values(t.root, {"help", "completion", "b"}), V{"bash"});
    EXPECT_EQ(values(t.root, {"help", "nope", ""}), V{});
}

TEST(Completion, DescriptionsFollowATab) {
    SampleTree t;
    Context ctx;
    std::istringstream in;
    std::ostringstream out, err;
    Io io{in, out, err};
    ASSERT_TRUE(execute(t.root, {ctx, io, {"__complete", "deploy", "--m"}, nullptr}));
    EXPECT_EQ(out.str(), "--message\tmessage\n");
}

}  // namespace brontavel
