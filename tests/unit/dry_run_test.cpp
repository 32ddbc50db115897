/*
 * Builds small folders on disk, runs surveyFolder over them, and checks both the files it hands to
 * the callback and the survey it returns. The callback gets the carried files in archive order,
 * while the survey holds the totals, the largest files and the paths left out. With a cancelled
 * context the result is an error instead of a survey.
 */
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
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the survey looks at sizes.
        std::ofstream(full) << std::string(size, 'x');
    }
    Context ctx;
    std::vector<CarriedFile> carried;
    auto survey = surveyFolder(ctx, folder.path().string(), 3, [&](const CarriedFile& f) { carried.push_back(f); });
    ASSERT_TRUE(survey) << survey.error().text;
    std::vector<std::string> paths;
    for (const auto& f : carried) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"a/x.js", "a/y.js", "b.txt", "c.bin"}));
    EXPECT_EQ(carried[2].size, 10);
    EXPECT_EQ(carried[2].mode, 0644u);
    EXPECT_EQ(survey->fileCount, 4u);
    // 10 + 3000 + 0 + 3000 bytes. The empty a/y.js still counts as a file, and the two excluded
    // paths add nothing.
    EXPECT_EQ(survey->totalSize, 6010);
    // A folder left out whole appears once, with a trailing slash, in place of the files in it.
    EXPECT_EQ(survey->excluded, (std::set<std::string>{"a/.env.local", "node_modules/"}));
    EXPECT_EQ(survey->gitIgnored, 0u);
    EXPECT_GT(survey->compressedSize, 0);
    EXPECT_FALSE(survey->overLimit);

    std::vector<std::string> largest;  // equal sizes keep the archive's order
    for (const auto& f : survey->largest) largest.push_back(f.path);
    EXPECT_EQ(largest, (std::vector<std::string>{"a/x.js", "c.bin", "b.txt"}));
}

TEST(SurveyFolder, KeepsTheLargestFilesInOrder) {
    // b and c tie at 20 bytes, so keeping three gives d (300), b, c. Asking for ten gives all
    // five, with the empty e last.
    struct Case {
        size_t kept;
        std::vector<std::string> want;
    } cases[] = {
        {0, {}},
        {1, {"d"}},
        {3, {"d", "b", "c"}},
        {10, {"d", "b", "c", "a", "e"}},
    };
    TempFolder folder;
    for (auto [name, size] : {std::pair{"a", 1}, {"b", 20}, {"c", 20}, {"d", 300}, {"e", 0}})
        std::ofstream(folder.path() / name) << std::string(size, 'x');
    for (const auto& c : cases) {
        Context ctx;
        auto survey = surveyFolder(ctx, folder.path().string(), c.kept, [](const CarriedFile&) {});
        ASSERT_TRUE(survey) << survey.error().text;
        std::vector<std::string> got;
        for (const auto& f : survey->largest) got.push_back(f.path);
        EXPECT_EQ(got, c.want) << c.kept;
    }
}

TEST(SurveyFolder, StopsWhenCancelled) {
    TempFolder folder;
    std::ofstream(folder.path() / "a.txt") << "a";
    Context ctx;
    // Cancelled before the call, so even a folder with one tiny file must not yield a finished
    // survey.
    ctx.cancel();
    auto survey = surveyFolder(ctx, folder.path().string(), 5, [](const CarriedFile&) {});
    ASSERT_FALSE(survey);
    EXPECT_TRUE(isCancelled(survey.error()));
}

}  // namespace brontavel
