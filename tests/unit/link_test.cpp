/*
 * Writes a project link into a temporary folder and finds it again, checking the file contents,
 * the permissions and the search upwards from a subfolder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.hpp"
#include "project/link.hpp"
#include "support/guards.hpp"

namespace brontavel {

namespace fs = std::filesystem;

TEST(Link, WritesTheThreeFilesAndFindsThemFromBelow) {
    TempFolder dir;
    fs::path link = dir / ".brontavel";
    fs::create_directories(dir / "a" / "b");
    // Puts a first link in place, so that the second call has to replace existing files.
    ASSERT_TRUE(writeLink(dir.path().string(), "old"));
    // Replacing works even over read-only helper files.
    std::ofstream(link / "README.txt") << "stale";
    fs::permissions(link / "README.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(writeLink(dir.path().string(), "shop"));

    EXPECT_EQ(readFile(link / "project.json"), "{\n  \"project\": \"shop\"\n}\n");
    EXPECT_EQ(readFile(link / ".gitignore"), "*\n");
    auto readme = readFile(link / "README.txt");
    ASSERT_TRUE(readme);
    EXPECT_NE(*readme, "stale");
#ifndef _WIN32  // no modes there; access lists are tested with the Windows side
    EXPECT_EQ(fs::status(link / "project.json").permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_EQ(fs::status(link).permissions() & fs::perms::all, fs::perms(0755));
#endif
    // Counts the entries, so a temporary file left behind by the replacement would show.
    EXPECT_EQ(std::distance(fs::directory_iterator(link), fs::directory_iterator{}), 3);

    foundLink found;
    {
        // findLink takes no path: the search starts in the working folder, here two levels below
        // the link.
        WorkingFolder below(dir / "a" / "b");
        found = findLink();
    }
    EXPECT_EQ(found.dir, dir.path().string());
    EXPECT_EQ(found.slug, "shop");
}

TEST(Link, FolderThatCannotBeCreatedIsAnError) {
    TempFolder dir;
    std::ofstream(dir / "file") << "not a folder";
    // A plain file can't contain the link folder, so creating it must fail.
    EXPECT_FALSE(writeLink((dir / "file").string(), "shop"));
}

}  // namespace brontavel
