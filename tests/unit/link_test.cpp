#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files.hpp"
#include "project/link.hpp"
#include "test_environment.hpp"

namespace brontavel {

namespace fs = std::filesystem;

TEST(Link, WritesTheThreeFilesAndFindsThemFromBelow) {
    fs::path dir = fs::temp_directory_path() / ("brontavel-link-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "a" / "b");
    ASSERT_TRUE(writeLink(dir.string(), "old"));
    // Replacing works even over read-only helper files.
    fs::permissions(dir / ".brontavel" / "README.txt", fs::perms(0444));
    ASSERT_TRUE(writeLink(dir.string(), "shop"));

    auto json = readFile(dir / ".brontavel" / "project.json");
    EXPECT_EQ(json, "{\n  \"project\": \"shop\"\n}\n");
    EXPECT_EQ(json->size(), 24u);
    EXPECT_EQ(readFile(dir / ".brontavel" / ".gitignore"), "*\n");
    EXPECT_EQ(readFile(dir / ".brontavel" / "README.txt")->size(), 134u);
#ifndef _WIN32  // no modes there; access lists are tested with the Windows side
    EXPECT_EQ(fs::status(dir / ".brontavel" / "project.json").permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_EQ(fs::status(dir / ".brontavel").permissions() & fs::perms::all, fs::perms(0755));
#endif
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / ".brontavel"), fs::directory_iterator{}), 3);

    auto before = fs::current_path();
    fs::current_path(dir / "a" / "b");
    setEnv("PWD", (dir / "a" / "b").string());
    foundLink found = findLink();
    fs::current_path(before);
    EXPECT_EQ(found.dir, dir.string());
    EXPECT_EQ(found.slug, "shop");
    fs::remove_all(dir);
}

TEST(Link, FolderThatCannotBeCreatedIsAnError) {
    fs::path file = fs::temp_directory_path() / ("brontavel-link-file-" + std::to_string(getpid()));
    std::ofstream(file) << "not a folder";
    EXPECT_FALSE(writeLink(file.string(), "shop"));
    fs::remove(file);
}

}  // namespace brontavel
