#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "deploy/select.hpp"
#include "platform/files.hpp"
#include "platform/temp_name.hpp"
#include "support/guards.hpp"

namespace brontavel {

namespace fs = std::filesystem;

TEST(TempName, KeepsTheTargetsStartAndExtension) {
    struct Case {
        const char *target, *temp;
    } cases[] = {
        {".env.local", ".env.tmp-fedcba987654.local"}, {".env", ".env.tmp-fedcba987654"},
        {"auth.json", "auth.tmp-fedcba987654.json"},   {"a.tar.gz", "a.tar.tmp-fedcba987654.gz"},
        {"Makefile", "Makefile.tmp-fedcba987654"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::string temp = tempNameFor(c.target, 0x456789abcdef);
        EXPECT_EQ(temp, c.temp);
        EXPECT_TRUE(isTempNameFor(temp, c.target));
    }
}

TEST(TempName, OnlyOurOwnNamesAreTakenForTemporaryFiles) {
    for (const char* name :
         {".env.local", ".env.tmp-12345678901.local", ".env.tmp-1234567890123.local", ".env.tmp-12345678901g.local",
          ".env.tmp-12345678901A.local", ".env.tmp_123456789012.local", ".env.tmp-123456789012.locals",
          "x.env.tmp-123456789012.local"})
        EXPECT_FALSE(isTempNameFor(name, ".env.local")) << name;
    EXPECT_TRUE(isTempNameFor(".env.tmp-123456789012.local", ".env.local"));
}

// A temporary file a kill leaves beside .env.local holds every secret: the rules that keep
// .env.local out of an upload keep it out too.
TEST(TempName, TheUploadRulesLeaveOutTheTemporaryFileOfEnvFiles) {
    for (uint64_t random : {uint64_t{0}, uint64_t{0x5a3b1e}, ~uint64_t{0}})
        for (const char* target : {".env", ".env.local", ".env.production"}) {
            std::string temp = tempNameFor(target, random);
            EXPECT_TRUE(skipPath(temp)) << temp;
        }
}

TEST(TempName, SweepsOnlyStaleTemporaryFilesOfTheTarget) {
    TempFolder dir;
    auto make = [&](const std::string& name, std::chrono::minutes age) {
        ASSERT_TRUE(writeFileAtomic(dir / name, "x", fs::perms::owner_read | fs::perms::owner_write));
        fs::last_write_time(dir / name, fs::file_time_type::clock::now() - age);
    };
    std::string stale = tempNameFor(".env.local", 1), fresh = tempNameFor(".env.local", 2);
    make(".env.local", std::chrono::minutes(5));
    make(stale, std::chrono::minutes(5));
    make(fresh, std::chrono::minutes(0));
    make(tempNameFor("auth.json", 3), std::chrono::minutes(5));
    ASSERT_TRUE(writeFileAtomic(dir / ".env.local", "new", fs::perms::owner_read | fs::perms::owner_write));
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.insert(pathText(entry.path().filename()));
    EXPECT_EQ(left, (std::set<std::string>{".env.local", fresh, tempNameFor("auth.json", 3)}));
    EXPECT_EQ(readFile(dir / ".env.local"), "new");
}

}  // namespace brontavel
