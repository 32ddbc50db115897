#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>

#include "platform/arguments-windows.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"
#include "platform/wide-windows.hpp"
#include "test_environment.hpp"

namespace brontavel {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> splitAsChildrenDo(const std::wstring& line) {
    int count = 0;
    // The first word is the program's name, which has rules of its own.
    wchar_t** words = CommandLineToArgvW((L"program " + line).c_str(), &count);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(narrow(words[i]));
    LocalFree(words);
    return out;
}

fs::path scratchFolder(const char* name) {
    fs::path dir = fs::temp_directory_path() / (name + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

struct Access {
    bool isProtected = false;  // inherits nothing from its folder
    std::vector<std::string> trustees;
};

Access accessOf(const fs::path& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    Access access;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return access;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    access.isProtected = control & SE_DACL_PROTECTED;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        wchar_t* sid = nullptr;
        if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) &&
            ConvertSidToStringSidW(reinterpret_cast<PSID>(&ace->SidStart), &sid))
            access.trustees.push_back(narrow(sid));
        LocalFree(sid);
    }
    LocalFree(descriptor);
    return access;
}

std::string currentUser() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid);
    std::string text = narrow(sid);
    LocalFree(sid);
    return text;
}

}  // namespace

TEST(WindowsArguments, QuotedSoThatChildrenSplitThemBack) {
    struct Case {
        std::vector<std::string> argv;
        std::wstring line;
    };
    const Case cases[] = {
        {{"git", "status"}, L"git status"},
        {{"a b"}, L"\"a b\""},
        {{""}, L"\"\""},
        {{"x", "", "y"}, L"x \"\" y"},
        {{"tab\there"}, L"\"tab\there\""},
        {{"say \"hi\""}, L"\"say \\\"hi\\\"\""},
        {{"a\"b"}, L"\"a\\\"b\""},
        {{R"(C:\dir\)"}, LR"(C:\dir\)"},              // nothing to quote: backslashes stay as they are
        {{R"(C:\my dir\)"}, LR"("C:\my dir\\")"},     // doubled before the closing quote
        {{R"(C:\my dir\\)"}, LR"("C:\my dir\\\\")"},  // each of them
        {{R"(a\"b c)"}, LR"("a\\\"b c")"},            // a backslash before a quote is escaped too
        {{R"(a\\b c)"}, LR"("a\\b c")"},              // but not before anything else
        {{R"(\\server\share)"}, LR"(\\server\share)"},
        {{"é ✓", "ü"}, L"\"\u00e9 \u2713\" \u00fc"},
    };
    for (const auto& c : cases) {
        std::wstring line = joinArguments(c.argv);
        EXPECT_EQ(line, c.line) << narrow(c.line);
        EXPECT_EQ(splitAsChildrenDo(line), c.argv) << narrow(line);
    }
}

TEST(WindowsText, Utf8AndWideConvertBothWays) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {"caf\xc3\xa9", L"caf\u00e9"},
        {"\xe2\x9c\x93 done", L"\u2713 done"},
        {"\xf0\x9f\x98\x80", L"\xd83d\xde00"},  // outside the BMP: a surrogate pair
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(widen(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(narrow(c.wide), c.utf8) << c.utf8;
    }
}

TEST(WindowsText, BrokenTextBecomesTheReplacementCharacter) {
    EXPECT_EQ(widen("a\xff"
                    "b"),
              L"a\ufffdb");
    EXPECT_EQ(widen("\xc3"), L"\ufffd");  // cut short
    EXPECT_EQ(narrow(std::wstring(L"a\xd800"
                                  L"b")),
              "a\xef\xbf\xbd"
              "b");  // unpaired surrogate
}

TEST(WindowsFiles, PrivateModesGiveAnOwnerOnlyAccessList) {
    fs::path dir = scratchFolder("brontavel-acl-");
    const std::string user = currentUser();
    const auto ownerOnlyFile = fs::perms::owner_read | fs::perms::owner_write;
    const auto publicFile = ownerOnlyFile | fs::perms::group_read | fs::perms::others_read;

    ASSERT_TRUE(makeDirs(dir / "private" / "deeper", fs::perms::owner_all));
    ASSERT_TRUE(writeFileAtomic(dir / "private" / "deeper" / "secret.json", "{}", ownerOnlyFile));
    ASSERT_TRUE(writeFileAtomic(dir / "public.txt", "hello", publicFile));
    ASSERT_TRUE(writeFileAtomic(dir / "public.txt", "replaced", ownerOnlyFile));  // a new file, new access

    for (const fs::path& path : {dir / "private", dir / "private" / "deeper",
                                 dir / "private" / "deeper" / "secret.json", dir / "public.txt"}) {
        Access got = accessOf(path);
        EXPECT_TRUE(got.isProtected) << path.string();
        EXPECT_EQ(got.trustees, std::vector<std::string>{user}) << path.string();
    }
    ASSERT_TRUE(writeFileAtomic(dir / "shared.txt", "hello", publicFile));
    EXPECT_FALSE(accessOf(dir / "shared.txt").isProtected);
    EXPECT_EQ(readFile(dir / "public.txt"), "replaced");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 3);  // no temporary left
    fs::remove_all(dir);
}

TEST(WindowsFiles, ConfigFolderComesFromAppData) {
    const std::string saved = getEnv("AppData");
    setEnv("AppData", "C:\\Users\\Zo\u00eb\\AppData\\Roaming");
    auto dir = configDir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->native(), L"C:\\Users\\Zo\u00eb\\AppData\\Roaming");
    for (const char* value : {"", nullptr}) {
        if (value) setEnv("AppData", value);
        else unsetEnv("AppData");
        auto missing = configDir();
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().text, "%AppData% is not defined");
    }
    setEnv("AppData", saved);
}

TEST(WindowsFiles, TempFolderExistsWithoutATrailingSeparator) {
    fs::path dir = tempDir();
    EXPECT_TRUE(fs::is_directory(dir)) << dir.string();
    EXPECT_TRUE(dir.has_filename()) << dir.string();
}

TEST(WindowsSystem, EnvironmentIsUtf8AndEmptyIsUnset) {
    setEnv("BRONTAVEL_TEST_VALUE", "caf\xc3\xa9 \xe2\x9c\x93");
    EXPECT_EQ(getEnv("BRONTAVEL_TEST_VALUE"), "caf\xc3\xa9 \xe2\x9c\x93");
    setEnv("BRONTAVEL_TEST_VALUE", "");
    EXPECT_EQ(getEnv("BRONTAVEL_TEST_VALUE"), "");
    unsetEnv("BRONTAVEL_TEST_VALUE");
    EXPECT_EQ(getEnv("BRONTAVEL_TEST_VALUE"), "");
    setEnv("BRONTAVEL_TEST_VALUE", std::string(1000, 'x'));  // longer than a first guess at its size
    EXPECT_EQ(getEnv("BRONTAVEL_TEST_VALUE"), std::string(1000, 'x'));
    unsetEnv("BRONTAVEL_TEST_VALUE");
}

TEST(WindowsSystem, FilesPipesAndNulAreNotTerminals) {
    fs::path dir = scratchFolder("brontavel-tty-");
    FILE* file = _wfopen((dir / "out.txt").c_str(), L"w");
    FILE* nul = _wfopen(L"NUL", L"w");
    ASSERT_TRUE(file && nul);
    EXPECT_FALSE(isTerminal(file));
    EXPECT_FALSE(isTerminal(nul));
    std::fclose(file);
    std::fclose(nul);
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    FILE* pipe = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), 0), "w");
    EXPECT_FALSE(isTerminal(pipe));
    std::fclose(pipe);
    CloseHandle(readEnd);
    fs::remove_all(dir);
}

TEST(WindowsProcess, CapturesOutputInTheGivenFolder) {
    fs::path dir = scratchFolder("brontavel-run-");
    EXPECT_EQ(runCapture({"cmd", "/c", "echo", "hello"}), "hello\r\n");
    auto cd = runCapture({"cmd", "/c", "cd"}, narrow(dir.native()));
    ASSERT_TRUE(cd);
    EXPECT_TRUE(fs::equivalent(widen(cd->substr(0, cd->find_first_of("\r\n"))), dir)) << *cd;
    EXPECT_FALSE(runCapture({"cmd", "/c", "exit 3"}));
    EXPECT_EQ(runCapture({"cmd", "/c", "echo lost 1>&2"}), "");  // standard error is discarded
    EXPECT_FALSE(runCapture({"no-such-program-here"}));
    fs::remove_all(dir);
}

}  // namespace brontavel
