#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "deploy/dry_run.hpp"
#include "support/guards.hpp"

namespace brontavel {

TEST(SurveyFolder, CarriedFilesInArchiveOrderAndWhatTheRulesLeaveOut) {
    TempFolder folder;  // outside any working copy: the walk decides, as for a deploy
    for (auto [path, size] : {std::pair{"b.txt", 10},
                              {"a/x.js", 3000},
                              {"a/y.js", 0},
                              {"c.bin", 3000},
                              {"node_modules/m.js", 1},
                              {"a/.env.local", 1}}) {
        auto full = folder.path() / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << std::string(size, 'x');
    }
    Context ctx;
    auto survey = surveyFolder(ctx, folder.path().string());
    ASSERT_TRUE(survey) << survey.error().text;
    std::vector<std::string> paths;
    for (const auto& f : survey->files) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"a/x.js", "a/y.js", "b.txt", "c.bin"}));
    EXPECT_EQ(survey->files[2].size, 10);
    EXPECT_EQ(survey->files[2].mode, 0644u);
    EXPECT_EQ(survey->totalSize(), 6010);
    EXPECT_EQ(survey->excluded, (std::set<std::string>{"a/.env.local", "node_modules/"}));
    EXPECT_EQ(survey->gitIgnored, 0u);

    auto largest = survey->largest(3);  // equal sizes keep the archive's order
    ASSERT_EQ(largest.size(), 3u);
    EXPECT_EQ(largest[0].path, "a/x.js");
    EXPECT_EQ(largest[1].path, "c.bin");
    EXPECT_EQ(largest[2].path, "b.txt");
    EXPECT_EQ(survey->largest(10).size(), 4u);
}

TEST(SurveyFolder, StopsWhenCancelled) {
    TempFolder folder;
    std::ofstream(folder.path() / "a.txt") << "a";
    Context ctx;
    ctx.cancel();
    auto survey = surveyFolder(ctx, folder.path().string());
    ASSERT_FALSE(survey);
    EXPECT_TRUE(isCancelled(survey.error()));
}

}  // namespace brontavel
