/*
 * Checks the Windows side of the platform code against the real system: quoting of command lines,
 * conversion between UTF-8 and wide text, access lists, long paths, file replacement, console and
 * child processes. Helpers at the top split a command line as Windows does, make a scratch folder
 * and turn an access list into plain values that can be compared. Paths go into the code as UTF-8
 * and into the Windows calls as wide text, so many tests use narrow and widen to cross over.
 * Readers and handles are closed before a scratch folder is removed, because Windows won't delete
 * what is still open.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <io.h>
#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/text.hpp"
#include "platform/arguments-windows.hpp"
#include "platform/console-windows.hpp"
#include "platform/dir.hpp"
#include "platform/file.hpp"
#include "platform/files.hpp"
#include "platform/owner-only-windows.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"
#include "platform/win32.hpp"
#include "project/link.hpp"
#include "support/guards.hpp"

namespace brontavel {

namespace fs = std::filesystem;

namespace {

// Lets Windows undo the quoting, so the tests compare with what a child would see and not with a
// second version of the same rules.
std::vector<std::string> splitAsChildrenDo(const std::wstring& line) {
    int count = 0;
    // The first word is the program's name, which has rules of its own.
    wchar_t** words = CommandLineToArgvW((L"program " + line).c_str(), &count);
    std::vector<std::string> out;
    // Starts at 1 to leave out the program's name put in front.
    for (int i = 1; i < count; ++i) out.push_back(narrow(words[i]));
    // The array and its strings are one block, so a single call frees them all.
    LocalFree(words);
    return out;
}

// The process id keeps runs at the same time apart, and anything left under that name is cleared
// first. Removing the folder afterwards is up to the caller.
fs::path scratchFolder(const char* name) {
    fs::path dir = fs::temp_directory_path() / (name + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Wine's ntdll exports this function and the one in Windows doesn't, so finding it tells the two
// apart.
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The three lists run side by side: index i in each belongs to the same entry.
struct Access {
    bool isProtected = false;  // inherits nothing from its folder
    std::vector<std::wstring> trustees;
    std::vector<BYTE> flags;
    std::vector<ACCESS_MASK> masks;
};

// Copies out the entries that allow access; entries of other types are skipped. Without an access
// list the three lists stay empty.
Access accessIn(PSECURITY_DESCRIPTOR descriptor) {
    Access access;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    // The protected bit is what cuts an access list off from the entries its folder would pass
    // down.
    access.isProtected = control & SE_DACL_PROTECTED;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        wchar_t* sid = nullptr;
        // The order of the tests matters: GetAce fills in ace, which the next two read. The SID
        // lies inside the entry itself, starting at SidStart.
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
            !ConvertSidToStringSidW(reinterpret_cast<PSID>(&ace->SidStart), &sid))
            continue;
        access.trustees.push_back(sid);
        access.flags.push_back(ace->Header.AceFlags);
        access.masks.push_back(ace->Mask);
        // The string was allocated by the conversion, and push_back has made its own copy.
        LocalFree(sid);
    }
    return access;
}

// A path whose access list can't be read gives an empty Access: not protected, with no trustees.
Access accessOf(const fs::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    // The access list lies inside descriptor, so everything must be copied out before it is freed.
    Access access = accessIn(descriptor);
    LocalFree(descriptor);
    return access;
}

}  // namespace

// Quotes go around words that are empty or hold a space, a tab or a quote. Inside them a backslash
// is special just before a quote, so "C:\my dir\" without the doubling would turn its closing
// quote into a letter of the word.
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
        // The exact text is checked as well as the way back, since several quotings can split into
        // the same words.
        EXPECT_EQ(line, c.line) << narrow(c.line);
        EXPECT_EQ(splitAsChildrenDo(line), c.argv) << narrow(line);
    }
}

TEST(WindowsText, Utf8AndWideConvertBothWays) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    // The last row holds a zero in the middle, so the conversion has to go by the length and not
    // stop at the zero.
    const Case cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {"caf\xc3\xa9", L"caf\u00e9"},
        {"\xe2\x9c\x93 done", L"\u2713 done"},
        {"\xf0\x9f\x98\x80", L"\xd83d\xde00"},  // outside the BMP: a surrogate pair
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        // The emoji row turns 4 bytes into 2 units, and the line below turns them back.
        EXPECT_EQ(widen(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(narrow(c.wide), c.utf8) << c.utf8;
    }
}

TEST(WindowsText, BrokenTextBecomesTheReplacementCharacter) {
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    EXPECT_EQ(widen("a\xff"
                    "b"),
              L"a\ufffdb");
    // 0xC3 opens a sequence of two bytes, and the second isn't there.
    EXPECT_EQ(widen("\xc3"), L"\ufffd");  // cut short
    // The three bytes ef bf bd expected here are U+FFFD in UTF-8.
    EXPECT_EQ(narrow(std::wstring(L"a\xd800"
                                  L"b")),
              "a\xef\xbf\xbd"
              "b");  // unpaired surrogate
}

TEST(WindowsText, Utf8PathsKeepTheirLetters) {
    // Windows builds of the standard library may read narrow text in the system's code page, so
    // UTF-8 has to be turned into a path by a call of its own.
    EXPECT_EQ(utf8Path("caf\u00e9\\\u2713.txt").native(), L"caf\u00e9\\\u2713.txt");
    fs::path dir = fs::temp_directory_path() / (L"brontavel-caf\u00e9-" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(dir);
    // Written through a UTF-8 folder name and read back through the wide one: the file is found
    // only if both name the same folder.
    ASSERT_TRUE(writeLink(narrow(dir.native()), "shop"));
    EXPECT_EQ(readFile(dir / L".brontavel" / L"project.json"), "{\n  \"project\": \"shop\"\n}\n");
    fs::remove_all(dir);
}

TEST(WindowsFiles, OwnerOnlyAccessListLetsInTheUserAlone) {
    auto user = currentUserSid();
    ASSERT_TRUE(user);
    // S-1-5 is the prefix of identifiers given out by Windows itself, which user accounts have.
    EXPECT_TRUE(user->starts_with(L"S-1-5-")) << narrow(*user);
    for (bool folder : {false, true}) {
        auto descriptor = ownerOnlyDescriptor(folder);
        ASSERT_TRUE(descriptor);
        // The descriptor is looked at before any file is involved, so this part also runs where
        // files keep no access lists.
        Access got = accessIn(descriptor->get());
        EXPECT_TRUE(got.isProtected);
        // The whole list is compared, so one more entry, even for administrators, would fail.
        EXPECT_EQ(got.trustees, std::vector<std::wstring>{*user});
        EXPECT_EQ(got.masks, std::vector<ACCESS_MASK>{FILE_ALL_ACCESS});
        // A folder's entry is passed on to the files and folders made in it later; a file has
        // nothing to pass on, so its flags are 0.
        BYTE inherited = folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
        EXPECT_EQ(got.flags, std::vector<BYTE>{inherited}) << "folder: " << folder;
    }
}

TEST(WindowsFiles, PrivateModesReachTheFiles) {
    if (underWine()) GTEST_SKIP() << "Wine keeps no access lists on files";
    fs::path dir = scratchFolder("brontavel-acl-");
    auto user = currentUserSid();
    ASSERT_TRUE(user);
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    // Neither level exists yet. Both are checked below, so the mode must reach every folder made
    // and not just the last.
    ASSERT_TRUE(makeDirs(dir / "private" / "deeper", fs::perms::owner_all));
    ASSERT_TRUE(writeFileAtomic(dir / "private" / "deeper" / "secret.json", "{}", ownerOnly));
    ASSERT_TRUE(writeFileAtomic(dir / "public.txt", "hello", fs::perms(0644)));
    // With mode 0644 the file takes its access from the folder, so its list isn't protected.
    EXPECT_FALSE(accessOf(dir / "public.txt").isProtected);
    ASSERT_TRUE(writeFileAtomic(dir / "public.txt", "replaced", ownerOnly));  // the new file's access counts
    // public.txt is in this list because its second write asked for the owner alone.
    for (const fs::path& path : {dir / "private", dir / "private" / "deeper",
                                 dir / "private" / "deeper" / "secret.json", dir / "public.txt"}) {
        Access got = accessOf(path);
        EXPECT_TRUE(got.isProtected) << path.string();
        EXPECT_EQ(got.trustees, std::vector<std::wstring>{*user}) << path.string();
    }
    fs::remove_all(dir);
}

// consoleChunk tells how many units to write at once, at most limit. For "abc", a pair and x with
// limit 4, the fourth unit is the pair's first half, so it gives 3 and leaves the pair for the
// next write.
TEST(WindowsConsole, AWriteNeverEndsInsideASurrogatePair) {
    // wchar_t has 16 bits on Windows, so this one character takes two.
    const std::wstring pair = L"\U0001F600";  // two units
    struct Case {
        std::wstring text;
        size_t limit, taken;
    };
    for (const auto& c : std::vector<Case>{
             {L"abc", 8, 3},                // all of it fits
             {L"abcdef", 4, 4},             // cut between two letters
             {L"abc" + pair + L"x", 4, 3},  // the pair's first half would end the write
             {L"abc" + pair + L"x", 5, 5},  // the whole pair fits
             {L"ab" + pair + pair, 4, 4},   // cut between two pairs
             {pair + pair, 3, 2},
         })
        EXPECT_EQ(consoleChunk(c.text, c.limit), c.taken) << narrow(c.text) << " " << c.limit;
}

TEST(WindowsPaths, LongFormIsAbsoluteWithBackslashes) {
    std::wstring here(MAX_PATH, L'\0');
    // The call returns the length without the closing zero, which cuts the buffer down to the
    // path.
    here.resize(GetCurrentDirectoryW(MAX_PATH, here.data()));
    // A drive's root already ends in a backslash, and a second one would spoil the expected text.
    if (!here.ends_with(L'\\')) here += L'\\';
    struct Case {
        std::wstring given, expected;
    };
    for (const auto& c : std::vector<Case>{
             {L"C:\\a\\b.txt", L"\\\\?\\C:\\a\\b.txt"},
             {L"C:/a/./c/../b.txt", L"\\\\?\\C:\\a\\b.txt"},                   // the long form resolves no dots
             {L"\\\\server\\share\\a/b", L"\\\\?\\UNC\\server\\share\\a\\b"},  // a share
             {L"\\\\?\\C:\\a/b", L"\\\\?\\C:\\a/b"},                           // already long: untouched
             {L"\\\\.\\NUL", L"\\\\.\\NUL"},                                   // a device
             {L"sub/file.txt", L"\\\\?\\" + here + L"sub\\file.txt"},          // relative to this folder
         })
        EXPECT_EQ(narrow(longPath(c.given)), narrow(c.expected)) << narrow(c.given);
}

TEST(WindowsPaths, FilesPast260CharactersAreFound) {
    fs::path dir = scratchFolder("brontavel-long-");
    std::string root = narrow(dir.native());
    std::string rel;
    // Six folders of 50 letters and a slash make 306 characters. Each name alone is short enough
    // for the file system; just the whole path is too long.
    for (int i = 0; i < 6; ++i) rel += std::string(50, static_cast<char>('a' + i)) + "/";
    rel += "deep.txt";
    // Counts both parts, so the path is well past 260 whatever the temporary folder is called.
    ASSERT_GT(root.size() + rel.size(), 300u);
    fs::path file = dir / widen(rel);
    ASSERT_TRUE(makeDirs(file.parent_path(), fs::perms(0755)));
    ASSERT_TRUE(writeFileAtomic(file, "deep", fs::perms(0644)));
    // The first write made the file, so this one has to replace it through long paths too.
    ASSERT_TRUE(writeFileAtomic(file, "deeper", fs::perms(0644)));  // replaced in place

    // Mixes backslashes from the root with forward slashes, as the long form must turn both into
    // one kind.
    std::string path = root + "/" + rel;
    EXPECT_EQ(fileStatus(path)->kind, FileKind::regular);
    EXPECT_EQ(readFile(file), "deeper");
    auto listed = listDir(narrow(file.parent_path().native()));
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].name, "deep.txt");
    {
        auto reader = FolderReader::open(root);  // holds the folders on the way until the block ends
        ASSERT_TRUE(reader) << reader.error().text;
        EXPECT_EQ(reader->status(rel)->kind, FileKind::regular);  // never taken for gone
        auto opened = reader->openFile(rel);
        ASSERT_TRUE(opened) << opened.error().text;
        std::string buffer(16, '\0');
        // "deeper" has 6 letters, so this is the second content and not the first.
        EXPECT_EQ(opened->read(buffer), 6u);
    }
    EXPECT_TRUE(removeFile(file));
    EXPECT_EQ(fileStatus(path)->kind, FileKind::missing);
    // Goes from the deepest folder up to dir, since a folder must be empty to be removed, and uses
    // the long form because the plain path is too long for the call.
    for (fs::path folder = file.parent_path(); folder != dir; folder = folder.parent_path())
        EXPECT_TRUE(RemoveDirectoryW(longPath(folder.native()).c_str())) << narrow(folder.native());
    fs::remove_all(dir);
}

// The first half has the file let go while the write is still trying, the second has it held
// throughout.
TEST(WindowsFiles, ReplacingWaitsForAProgramHoldingTheFile) {
    fs::path dir = scratchFolder("brontavel-held-");
    fs::path target = dir / "settings.json";
    ASSERT_TRUE(writeFileAtomic(target, "old", fs::perms(0644)));
    // Open without delete sharing, as a virus scanner may hold a file it looks at.
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The handle is closed from another thread, because the write below keeps this one busy until
    // it is done.
    std::thread release([held] {
        Sleep(300);
        CloseHandle(held);
    });
    // The file can't be replaced for the first 300 ms, so the write has to try again and not give
    // up at once.
    auto written = writeFileAtomic(target, "new", fs::perms(0644));
    // Joined before the checks: a fatal one returns from the test, and destroying a thread not yet
    // joined ends the program.
    release.join();
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_EQ(readFile(target), "new");

    // Held for good, it fails in the end, and leaves nothing behind.
    held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    written = writeFileAtomic(target, "newer", fs::perms(0644));
    // Closed before the checks too, so the folder can be removed whatever they find.
    CloseHandle(held);
    ASSERT_FALSE(written);
    // The error names the step that failed and the file the caller asked for.
    EXPECT_TRUE(written.error().text.starts_with("rename " + narrow(target.native()) + ": ")) << written.error().text;
    EXPECT_EQ(readFile(target), "new");
    // One entry means settings.json alone; the content that could not be moved into place is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
    fs::remove_all(dir);
}

TEST(WindowsFiles, ReplacingLeavesNoTemporaryFile) {
    fs::path dir = scratchFolder("brontavel-write-");
    // Both the private and the shared mode are tried, for a new file and then for an existing one.
    for (auto mode : {fs::perms(0600), fs::perms(0644)}) {
        ASSERT_TRUE(writeFileAtomic(dir / "settings.json", "first", mode));
        ASSERT_TRUE(writeFileAtomic(dir / "settings.json", "second", mode));
        EXPECT_EQ(readFile(dir / "settings.json"), "second");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
    }
    // The folder is missing, so the write fails before there is anything to rename, and no folder
    // is made for it.
    auto error = writeFileAtomic(dir / "missing" / "settings.json", "x", fs::perms(0644));
    ASSERT_FALSE(error);
    // The message shows the requested name. The words after the colon come from the system and are
    // left open.
    EXPECT_TRUE(error.error().text.starts_with("open " + narrow((dir / "missing" / "settings.json").native()) + ": "))
        << error.error().text;
    fs::remove_all(dir);
}

TEST(WindowsFiles, ReadFileTakesOnlyASmallRegularFile) {
    fs::path dir = scratchFolder("brontavel-read-");
    std::ofstream(dir / "small") << "hello";
    // One byte more than the limit is enough to be refused.
    std::ofstream(dir / "big") << std::string(ownFileLimit + 1, 'x');
    EXPECT_EQ(readFile(dir / "small"), "hello");
    struct Case {
        fs::path path;
        std::string error;
    } refused[] = {
        {dir, narrow(dir.native()) + " is not a regular file"},
        {L"NUL", "NUL is not a regular file"},
        {dir / "big", narrow((dir / "big").native()) + " is larger than 1 MiB"},
    };
    for (const auto& c : refused) {
        auto read = readFile(c.path);
        ASSERT_FALSE(read) << c.path.string();
        EXPECT_EQ(read.error().text, c.error);
    }
    auto missing = readFile(dir / "missing");
    ASSERT_FALSE(missing);
    // Just the start is compared, since the reason after it is the system's.
    EXPECT_TRUE(missing.error().text.starts_with("open " + narrow((dir / "missing").native()) + ": "));
    fs::remove_all(dir);
}

TEST(WindowsFiles, PrivateFolderIsMadeOrTightened) {
    if (underWine()) GTEST_SKIP() << "Wine keeps no access lists on files";
    fs::path dir = scratchFolder("brontavel-private-");
    auto user = currentUserSid();
    ASSERT_TRUE(user);
    fs::create_directories(dir / "open");
    // A file already inside shows that tightening a folder leaves its content alone.
    std::ofstream(dir / "open" / "auth.json") << "{}";
    ASSERT_TRUE(makePrivateDir(dir / "open"));
    // Two levels that don't exist are made in one call; the deeper one is checked.
    ASSERT_TRUE(makePrivateDir(dir / "new" / "deeper"));
    for (const fs::path& path : {dir / "open", dir / "new" / "deeper"}) {
        Access got = accessOf(path);
        EXPECT_TRUE(got.isProtected) << path.string();
        EXPECT_EQ(got.trustees, std::vector<std::wstring>{*user}) << path.string();
    }
    // The user must still be able to read the file after the folder has been closed to others.
    EXPECT_EQ(readFile(dir / "open" / "auth.json"), "{}");
    fs::remove_all(dir);
}

TEST(WindowsFiles, AReplacedPublicFileKeepsItsAccessList) {
    if (underWine()) GTEST_SKIP() << "Wine keeps no access lists on files";
    fs::path dir = scratchFolder("brontavel-keep-");
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    // Makes the file with a protected access list, which is what the next write must not lose.
    ASSERT_TRUE(writeFileAtomic(dir / "project.json", "{}", ownerOnly));
    // Asks for a looser mode than the file has. The stricter list stays, so a file once made
    // private isn't opened up by a later write.
    ASSERT_TRUE(writeFileAtomic(dir / "project.json", "{ }", fs::perms(0644)));
    EXPECT_TRUE(accessOf(dir / "project.json").isProtected);
    EXPECT_EQ(readFile(dir / "project.json"), "{ }");
    fs::remove_all(dir);
}

TEST(WindowsFiles, WritingThroughALinkReplacesItsTarget) {
    fs::path dir = scratchFolder("brontavel-link-");
    std::ofstream(dir / "target.env") << "old";
    // The target is relative, so it is looked up from the link's own folder. The flag lets a user
    // without administrator rights make links in developer mode.
    if (!CreateSymbolicLinkW((dir / "link.env").c_str(), L"target.env", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        !fs::is_symlink(dir / "link.env"))
        GTEST_SKIP() << "no symbolic links here (Wine makes none; Windows needs developer mode)";
    ASSERT_TRUE(writeFileAtomic(dir / "link.env", "new", fs::perms(0600)));
    // The link must still be one: the new content belongs in target.env, not in its place.
    EXPECT_TRUE(fs::is_symlink(dir / "link.env"));
    EXPECT_EQ(readFile(dir / "target.env"), "new");
    fs::remove_all(dir);
}

TEST(WindowsFiles, ConfigFolderComesFromAppData) {
    const std::string saved = getEnv("AppData");
    // The letter outside ASCII shows that the value comes through as UTF-8 and becomes a proper
    // wide path.
    setEnv("AppData", "C:\\Users\\Zo\u00eb\\AppData\\Roaming");
    auto dir = configDir();
    ASSERT_TRUE(dir);
    // The folder is the variable's value as it stands, with nothing added.
    EXPECT_EQ(dir->native(), L"C:\\Users\\Zo\u00eb\\AppData\\Roaming");
    // Set to empty and not set at all are the same to configDir: both are an error, not a path
    // relative to the working folder.
    for (bool unset : {false, true}) {
        if (unset) setEnv("AppData", std::nullopt);
        else setEnv("AppData", "");
        auto missing = configDir();
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().text, "%AppData% is not defined");
    }
    // If the variable wasn't set before, it comes back empty, which getEnv reads the same way.
    setEnv("AppData", saved);
}

TEST(WindowsFiles, TempFolderExistsWithoutATrailingSeparator) {
    fs::path dir = tempDir();
    EXPECT_TRUE(fs::is_directory(dir)) << dir.string();
    // A path that ends in a separator has no file name, so this is the check for the trailing one.
    // Windows itself gives the temporary folder with a backslash at the end.
    EXPECT_TRUE(dir.has_filename()) << dir.string();
}

TEST(WindowsFiles, ListsAndOpensWhatAFolderHolds) {
    fs::path dir = scratchFolder("brontavel-list-");
    fs::create_directory(dir / "sub");
    std::ofstream(dir / L"caf\u00e9.txt") << "hello";
    auto listed = listDir(narrow(dir.native()));
    ASSERT_TRUE(listed) << listed.error().text;
    std::vector<std::pair<std::string, FileKind>> got;
    for (const auto& e : *listed) got.emplace_back(e.name, e.kind);
    // Sorted, because the test doesn't rely on the order of the listing.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<std::string, FileKind>>{{"caf\u00e9.txt", FileKind::regular},
                                                                  {"sub", FileKind::directory}}));

    // The full name as UTF-8, for the comparison of ids below.
    std::string text = narrow((dir / L"caf\u00e9.txt").native());
    {
        auto reader = FolderReader::open(narrow(dir.native()));
        ASSERT_TRUE(reader) << reader.error().text;
        auto file = reader->openFile("caf\u00e9.txt");
        ASSERT_TRUE(file) << file.error().text;
        std::string buffer(16, '\0');
        EXPECT_EQ(file->read(buffer), 5u);
        EXPECT_EQ(buffer.substr(0, 5), "hello");
        // The id from the open file and the id from its path must agree, or a comparison between
        // listing and opening would be worthless.
        EXPECT_EQ(file->status()->id, fileStatus(text)->id);
    }
    EXPECT_EQ(fileStatus(narrow((dir / "gone").native()))->kind, FileKind::missing);
    fs::remove_all(dir);
}

// The same walk as on POSIX: a path through a regular file or a missing folder is missing, not an
// error, and a slash at the end still names the folder.
TEST(WindowsFiles, FolderReaderReachesEachPathFromTheFoldersItHolds) {
    fs::path dir = scratchFolder("brontavel-reader-");
    fs::create_directories(dir / "sub" / "inner");
    std::ofstream(dir / "a.txt") << "a";
    std::ofstream(dir / "sub" / "inner" / "deep.txt") << "deep";
    std::ofstream(dir / "sub" / "z.txt") << "z";
    {
        auto reader = FolderReader::open(narrow(dir.native()));
        ASSERT_TRUE(reader) << reader.error().text;
        struct Case {
            const char* rel;
            FileKind kind;
            int64_t size;
        } cases[] = {
            // In sorted order, as packing asks, so held folders are reused, left and reopened.
            {"a.txt", FileKind::regular, 1},          {"a.txt/deep.txt", FileKind::missing, 0},
            {"sub/", FileKind::directory, 0},         {"sub/gone/deep.txt", FileKind::missing, 0},
            {"sub/inner/deep.txt", FileKind::regular, 4}, {"sub/z.txt", FileKind::regular, 1},
        };
        for (const auto& c : cases) {
            auto st = reader->status(c.rel);
            ASSERT_TRUE(st) << c.rel << ": " << st.error().text;
            EXPECT_EQ(st->kind, c.kind) << c.rel;
            // The size is compared for regular files only; the 0 in the other rows is a filler.
            if (c.kind == FileKind::regular) {
                EXPECT_EQ(st->size, c.size) << c.rel;
            }
        }
        auto deep = reader->openFile("sub/inner/deep.txt");
        ASSERT_TRUE(deep) << deep.error().text;
        // The path is the root as it was given, joined to the relative path by a forward slash.
        EXPECT_EQ(deep->path(), narrow(dir.native()) + "/sub/inner/deep.txt");
        std::string buffer(16, '\0');
        EXPECT_EQ(deep->read(buffer), 4u);
        EXPECT_EQ(buffer.substr(0, 4), "deep");
        // status calls this path missing, but opening it is a failure.
        EXPECT_FALSE(reader->openFile("sub/gone/deep.txt"));

        // A held folder can't be renamed away (or swapped for a link) while it is held.
        std::error_code why;
        // With an error code the refused rename reports instead of throwing, so the refusal can be
        // checked.
        fs::rename(dir / "sub", dir / "moved", why);
        EXPECT_TRUE(why) << "sub was renamed while held";
    }
    fs::remove_all(dir);
}

TEST(WindowsFiles, TemporaryArchiveGoesWhenClosed) {
    fs::path dir = scratchFolder("brontavel-temp-");
    // Declared outside the block, because the path is needed after the file has been closed.
    std::string where;
    {
        auto created = File::createTemp(dir, "brontavel-upload-", ".tar.gz");
        ASSERT_TRUE(created) << created.error().text;
        where = created->path();
        EXPECT_TRUE(where.ends_with(".tar.gz")) << where;
        ASSERT_TRUE(created->write("hello world"));
        std::string tail(5, '\0');
        // Skips the 6 bytes of "hello " and fills the buffer with the other 5.
        EXPECT_EQ(created->readAt(tail, 6), 5u);
        EXPECT_EQ(tail, "world");
        // The file has its name on disk for as long as it is open; the check after the block shows
        // that closing it is what removes it.
        EXPECT_TRUE(fs::exists(widen(where)));
    }
    EXPECT_FALSE(fs::exists(widen(where)));
    fs::remove_all(dir);
}

TEST(WindowsSystem, EnvironmentIsUtf8AndEmptyIsUnset) {
    setEnv("BRONTAVEL_TEST_VALUE", "caf\xc3\xa9 \xe2\x9c\x93");
    EXPECT_EQ(getEnv("BRONTAVEL_TEST_VALUE"), "caf\xc3\xa9 \xe2\x9c\x93");
    // An empty value and no value both read as empty text, so callers can't tell them apart and
    // needn't.
    setEnv("BRONTAVEL_TEST_VALUE", "");
    EXPECT_EQ(getEnv("BRONTAVEL_TEST_VALUE"), "");
    setEnv("BRONTAVEL_TEST_VALUE", std::nullopt);
    EXPECT_EQ(getEnv("BRONTAVEL_TEST_VALUE"), "");
    setEnv("BRONTAVEL_TEST_VALUE", std::string(1000, 'x'));  // longer than a first guess at its size
    EXPECT_EQ(getEnv("BRONTAVEL_TEST_VALUE"), std::string(1000, 'x'));
    // Takes the variable away again, so later tests in this process don't see it.
    setEnv("BRONTAVEL_TEST_VALUE", std::nullopt);
}

TEST(WindowsSystem, FilesPipesAndNulAreNotTerminals) {
    fs::path dir = scratchFolder("brontavel-tty-");
    FILE* file = _wfopen((dir / "out.txt").c_str(), L"w");
    // NUL is a character device like a console, so a check on the device type alone would take it
    // for a terminal.
    FILE* nul = _wfopen(L"NUL", L"w");
    ASSERT_TRUE(file && nul);
    EXPECT_FALSE(isTerminal(file));
    EXPECT_FALSE(isTerminal(nul));
    // Closed here, as an open out.txt would keep the folder from being removed.
    std::fclose(file);
    std::fclose(nul);
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    // The descriptor takes over the handle and the stream takes over the descriptor, so fclose
    // ends all three and writeEnd must not be closed again.
    FILE* pipe = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), 0), "w");
    EXPECT_FALSE(isTerminal(pipe));
    std::fclose(pipe);
    CloseHandle(readEnd);
    fs::remove_all(dir);
}

TEST(WindowsProcess, CapturesOutputInTheGivenFolder) {
    fs::path dir = scratchFolder("brontavel-run-");
    // The output comes back as the child wrote it, with the line end that cmd uses.
    EXPECT_EQ(runCapture({"cmd", "/c", "echo", "hello"}), "hello\r\n");
    auto cd = runCapture({"cmd", "/c", "cd"}, narrow(dir.native()));
    ASSERT_TRUE(cd);
    // The line end is cut off first. The folders are then compared as folders and not as text,
    // since Windows can spell one path in several ways.
    EXPECT_TRUE(fs::equivalent(widen(cd->substr(0, cd->find_first_of("\r\n"))), dir)) << *cd;
    // A child that ends with another code than 0 gives no output at all, not an empty text.
    EXPECT_FALSE(runCapture({"cmd", "/c", "exit 3"}));
    // The child succeeded and wrote nothing to standard output, so the result is there but empty.
    EXPECT_EQ(runCapture({"cmd", "/c", "echo lost 1>&2"}), "");  // standard error is discarded
    EXPECT_FALSE(runCapture({"no-such-program-here"}));
    fs::remove_all(dir);
}

TEST(WindowsProcess, ChildrenGetOurEnvironmentLessTheToken) {
    EnvGuard token("BRONTAVEL_TOKEN", "tok-secret"), other("BRONTAVEL_CHILD_SEES", "this");
    auto env = runCapture({"cmd", "/c", "set"});
    ASSERT_TRUE(env);
    // The newline in front lets a variable on the first line match like the others.
    EXPECT_NE(("\n" + *env).find("\nBRONTAVEL_CHILD_SEES=this\r\n"), std::string::npos) << *env;
    // Names of variables don't depend on case in Windows, so the search is made in lower case to
    // find any spelling.
    EXPECT_EQ(toLower(*env).find("brontavel_token"), std::string::npos) << *env;
}

}  // namespace brontavel
