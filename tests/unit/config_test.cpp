/*
 * Checks how the login settings are saved, loaded and removed, with the token either in auth.json
 * or in a credential store. Environment guards point the settings folder at a temporary one and
 * clear the variables that would override the file. A FakeStore plays the credential store and can
 * answer, refuse or be absent. The tests compare the exact file text, the store's entries and the
 * reported errors, since one login can touch all three.
 */
#include <gtest/gtest.h>

#include "api/config.hpp"
#include "platform/credentials.hpp"
#include "platform/files.hpp"
#include "support/fake_store.hpp"
#include "support/guards.hpp"

namespace brontavel {

namespace {

// A settings folder and store of their own for each test or case. The order of the fields matters:
// configHome is initialised from dir, so dir must come first, and as members are destroyed in
// reverse, the guards go before the folder they point at.
struct Settings {
    TempFolder dir;
    EnvGuard configHome{configHomeVariable, dir.path().string()};
    EnvGuard api{"BRONTAVEL_API", std::nullopt};
    EnvGuard token{"BRONTAVEL_TOKEN", std::nullopt};
    FakeStore store;

    std::filesystem::path file() const { return dir / "brontavel-cli" / "auth.json"; }
    // A file that can't be read shows up as "(none)", so a comparison fails with a readable text.
    std::string content() const { return readFile(file()).value_or("(none)"); }
    // ASSERT_TRUE returns from this helper only, so after a failure here the calling test still
    // runs on.
    void write(const std::string& text) {
        ASSERT_TRUE(makeDirs(file().parent_path(), std::filesystem::perms::owner_all));
        ASSERT_TRUE(
            writeFileAtomic(file(), text, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write));
    }
};

}  // namespace

TEST(Config, WritesTwoSpaceJsonWithoutTheDefaultAddress) {
    TempFolder dir;
    EnvGuard configHome(configHomeVariable, dir.path().string());
    EnvGuard api("BRONTAVEL_API", std::nullopt);
    EnvGuard token("BRONTAVEL_TOKEN", std::nullopt);
    ASSERT_TRUE(saveConfig(defaultApi, "t1"));
    // The default address is left out of the file, and loading fills it in again, as the next
    // checks show.
    EXPECT_EQ(readFile(dir / "brontavel-cli" / "auth.json"), "{\n  \"token\": \"t1\"\n}\n");
    config loaded = loadConfig();
    EXPECT_EQ(loaded.API, defaultApi);
    EXPECT_EQ(loaded.Token, "t1");

    ASSERT_TRUE(saveConfig("http://localhost:1", "t2"));
    EXPECT_EQ(readFile(dir / "brontavel-cli" / "auth.json"),
              "{\n  \"api\": \"http://localhost:1\",\n  \"token\": \"t2\"\n}\n");

    ASSERT_TRUE(removeConfig());
    ASSERT_TRUE(removeConfig());  // already gone is fine
    // With the file gone, loading still gives a config, only with an empty token.
    EXPECT_EQ(loadConfig().Token, "");
}

TEST(Config, TextThatIsNotUtf8IsRefusedBeforeAnythingIsWritten) {
    TempFolder dir;
    EnvGuard configHome(configHomeVariable, dir.path().string());
    struct Case {
        // 0xff can't occur in UTF-8 at all, while 0xc3 opens a two-byte character that the end of
        // the text cuts off.
        const char *api, *token, *error;
    } cases[] = {
        {defaultApi, "t\xff", "the token is not valid UTF-8"},
        {"https://caf\xc3", "t", "the API address is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto saved = saveConfig(c.api, c.token);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().text, c.error);
        // Both cases share one temporary folder, so this also shows that the case before left
        // nothing behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "brontavel-cli"));
    }
}

TEST(Config, SavesTheTokenWhereTheStoreLetsIt) {
    using Mode = FakeStore::Mode;
    struct Case {
        const char* name;
        Mode mode;
        TokenPlace place;
        std::string before;  // the file before the login
        std::string file;    // the file after it
        std::string stored;  // the store's entry for the address after it
        // Fields not named in a case keep their defaults, so a warning is expected in none of
        // these cases.
        SavedToken saved;
    };
    const std::string api = "http://localhost:1";
    const std::string withToken = "{\n  \"api\": \"http://localhost:1\",\n  \"token\": \"new\"\n}\n";
    const std::string withoutToken = "{\n  \"api\": \"http://localhost:1\"\n}\n";
    const std::string oldInFile = R"({"api": "http://localhost:1", "token": "old"})";
    std::vector<Case> cases = {
        {"the store takes it", Mode::answers, TokenPlace::store, "", withoutToken, "new", {.store = "the store"}},
        {"a token in the file moves, and says so",
         Mode::answers,
         TokenPlace::store,
         oldInFile,
         withoutToken,
         "new",
         {.store = "the store", .movedFromFile = true}},
        {"no store: the file, silently", Mode::absent, TokenPlace::store, oldInFile, withToken, "", {}},
        {"the file on purpose", Mode::answers, TokenPlace::file, "", withToken, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.store.mode = c.mode;
        // An old entry under the same address tells the outcomes apart: "new" means it was
        // replaced, an empty text that it was removed. Saving to the file on purpose must remove
        // it, or the store would keep a token that is no longer in use.
        s.store.entries[api] = "stale";
        if (!c.before.empty()) s.write(c.before);
        auto saved = saveConfig(api, "new", &s.store, c.place);
        ASSERT_TRUE(saved) << saved.error().text;
        EXPECT_EQ(s.content(), c.file);
        // operator[] adds an empty text for a missing key, so a removed entry compares equal to
        // "". An absent store isn't looked at, as its seeded entry says nothing about the login.
        EXPECT_EQ(s.store.mode == Mode::absent ? "" : s.store.entries[api], c.stored);
        EXPECT_EQ(saved->store, c.saved.store);
        EXPECT_EQ(saved->warning, c.saved.warning);
        EXPECT_EQ(saved->movedFromFile, c.saved.movedFromFile);
    }
}

TEST(Config, AStoreThatRefusesLeavesTheTokenInTheFileWithAWarning) {
    Settings s;
    s.store.mode = FakeStore::Mode::refuses;
    // The place is left to its default here, and the login succeeds although the store refuses.
    auto saved = saveConfig(defaultApi, "new", &s.store);
    ASSERT_TRUE(saved);
    EXPECT_EQ(s.content(), "{\n  \"token\": \"new\"\n}\n");
    EXPECT_EQ(saved->warning,
              "the store refused the token (locked); it is saved in " + pathText(s.file()) + " instead");
    // The store still refuses at this point, so having to ask it would set StoreRefusal.
    config loaded = loadConfig(&s.store);
    EXPECT_EQ(loaded.Token, "new");
    EXPECT_FALSE(loaded.StoreRefusal);  // the file's token needs no store

    // Signing out while the store may still hold a token removes nothing.
    auto removed = removeConfig(&s.store);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().text, "couldn't remove the token from the store (locked); unlock it and sign out again");
    // The refusal comes before the file is touched, so the login stays whole and signing out can
    // be tried again.
    EXPECT_EQ(s.content(), "{\n  \"token\": \"new\"\n}\n");
}

// The token in use: BRONTAVEL_TOKEN, else the file's (which only a login newer than the store's entry
// writes), else the store's entry for the file's address.
TEST(Config, PicksTheNewestToken) {
    using Mode = FakeStore::Mode;
    struct Case {
        const char* name;
        std::optional<std::string> env;
        std::string file;
        Mode mode;
        std::string token;
        // Whether StoreRefusal is set. It is expected only where the store had to be asked and
        // refused, not where the environment or the file already gave the token.
        bool refused;
    } cases[] = {
        {"the store's entry", std::nullopt, R"({"api": "http://localhost:1"})", Mode::answers, "for-local", false},
        {"a login while the store refused", std::nullopt, R"({"api": "http://localhost:1", "token": "in-file"})",
         Mode::answers, "in-file", false},
        {"the file's, however the store is", std::nullopt, R"({"token": "in-file"})", Mode::refuses, "in-file", false},
        {"a locked store is no token, and says why", std::nullopt, R"({"api": "http://localhost:1"})", Mode::refuses,
         "", true},
        {"no store, no file", std::nullopt, "", Mode::absent, "", false},
        {"the environment, whatever else", "from-env", R"({"token": "in-file"})", Mode::refuses, "from-env", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        // Replaces the empty setting made by Settings. It is declared after s, so it is undone
        // first and the two guards nest properly.
        EnvGuard token("BRONTAVEL_TOKEN", c.env);
        s.store.mode = c.mode;
        // The two entries differ by address, so the token found also tells which address was
        // looked up.
        s.store.entries[defaultApi] = "for-default";
        s.store.entries["http://localhost:1"] = "for-local";
        if (!c.file.empty()) s.write(c.file);
        config loaded = loadConfig(&s.store);
        EXPECT_EQ(loaded.Token, c.token);
        ASSERT_EQ(loaded.StoreRefusal.has_value(), c.refused);
        if (c.refused) {
            EXPECT_EQ(loaded.StoreRefusal->text,
                      "couldn't read the token from the store (locked); unlock it and try again");
            // A locked store counts as not being signed in, while the text names the real cause.
            EXPECT_EQ(loaded.StoreRefusal->kind, ErrorKind::notSignedIn);
        }
    }
}

TEST(Config, ReadsTheStoreUnderTheFilesAddress) {
    Settings s;
    s.store.entries[defaultApi] = "for-default";
    s.store.entries["http://localhost:1"] = "for-local";
    // No file has been written yet, so the default address is the one looked up.
    EXPECT_EQ(loadConfig(&s.store).Token, "for-default");
    EXPECT_EQ(loadConfig(nullptr).Token, "");

    // The address given for one run doesn't change which token is used, as with the file.
    s.write(R"({"api": "http://localhost:1/"})");
    {
        EnvGuard api("BRONTAVEL_API", "https://elsewhere.test");
        // The file's address ends in a slash and the store's key doesn't, yet the entry is found.
        // API follows the environment while Token follows the file.
        config c = loadConfig(&s.store);
        EXPECT_EQ(c.API, "https://elsewhere.test");
        EXPECT_EQ(c.Token, "for-local");
    }

    // Signing out forgets the token of every address, not only the file's.
    ASSERT_TRUE(removeConfig(&s.store));
    EXPECT_TRUE(s.store.entries.empty());
    EXPECT_EQ(loadConfig(&s.store).Token, "");
}

}  // namespace brontavel
