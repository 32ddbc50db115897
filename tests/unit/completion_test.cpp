#include <gtest/gtest.h>

#include "cli/completion.hpp"
#include "support/sample_tree.hpp"

namespace brontavel {

TEST(Completion, CandidatesForCommandsFlagsAndValues) {
    SampleTree t;
    using V = std::vector<std::string>;
    EXPECT_EQ(candidates(t.root, {"d"}), V{"deploy"});
    EXPECT_EQ(candidates(t.root, {""}), (V{"deploy", "logs"}));
    EXPECT_EQ(candidates(t.root, {"\"\""}), (V{"deploy", "logs"}));  // an empty word as older PowerShell passes it
    EXPECT_EQ(candidates(t.root, {"deploy", "--p"}), V{"--preview"});
    EXPECT_EQ(candidates(t.root, {"deploy", "--new", ""}), V{});
    EXPECT_EQ(candidates(t.root, {"deploy", "--new", "x", "--a"}), V{"--all"});
    EXPECT_EQ(candidates(t.root, {"--v"}), V{"--version"});
}

}  // namespace brontavel
