#include <gtest/gtest.h>

#include "api/config.hpp"
#include "platform/files.hpp"
#include "support/guards.hpp"

namespace brontavel {

TEST(Config, WritesTwoSpaceJsonWithoutTheDefaultAddress) {
    TempFolder dir;
    EnvGuard configHome(configHomeVariable, dir.path().string());
    EnvGuard api("BRONTAVEL_API", std::nullopt);
    EnvGuard token("BRONTAVEL_TOKEN", std::nullopt);
    ASSERT_TRUE(saveConfig(defaultApi, "t1"));
    EXPECT_EQ(readFile(dir / "brontavel-cli" / "auth.json"), "{\n  \"token\": \"t1\"\n}\n");
    config loaded = loadConfig();
    EXPECT_EQ(loaded.API, defaultApi);
    EXPECT_EQ(loaded.Token, "t1");

    ASSERT_TRUE(saveConfig("http://localhost:1", "t2"));
    EXPECT_EQ(readFile(dir / "brontavel-cli" / "auth.json"),
              "{\n  \"api\": \"http://localhost:1\",\n  \"token\": \"t2\"\n}\n");

    ASSERT_TRUE(removeConfig());
    ASSERT_TRUE(removeConfig());  // already gone is fine
    EXPECT_EQ(loadConfig().Token, "");
}

TEST(Config, TextThatIsNotUtf8IsRefusedBeforeAnythingIsWritten) {
    TempFolder dir;
    EnvGuard configHome(configHomeVariable, dir.path().string());
    struct Case {
        const char *api, *token, *error;
    } cases[] = {
        {defaultApi, "t\xff", "the token is not valid UTF-8"},
        {"https://caf\xc3", "t", "the API address is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto saved = saveConfig(c.api, c.token);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().text, c.error);
        EXPECT_FALSE(std::filesystem::exists(dir / "brontavel-cli"));
    }
}

}  // namespace brontavel
