#include <gtest/gtest.h>

#include "platform/credentials.hpp"
#include "support/guards.hpp"

namespace brontavel {

// Without a session bus (a CI job, a server) there is no store: nothing is read, nothing is kept, and
// nothing fails, so the token goes to the settings file as it always did.
TEST(CredentialsPosix, NoSessionBusIsNoStore) {
    EnvGuard bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    EnvGuard runtime("XDG_RUNTIME_DIR", std::nullopt);
    auto store = systemCredentialStore();
    EXPECT_EQ(store->name(), "the Secret Service");
    auto written = store->write("https://api.test", "tok");
    ASSERT_TRUE(written);
    EXPECT_FALSE(*written);
    auto read = store->read("https://api.test");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::nullopt);
    EXPECT_TRUE(store->remove("https://api.test"));
}

}  // namespace brontavel
