/*
 * Runs the system's credential store through writing, reading, replacing and removing, then checks
 * its size limit. The entries are real ones, so each test uses a key of its own and removes it at
 * the end.
 */
#include <gtest/gtest.h>

#include "platform/credentials.hpp"

namespace brontavel {

TEST(CredentialsWindows, KeepsReadsAndDeletesAGenericCredential) {
    auto store = systemCredentialStore();
    const std::string key = "https://unit-test.invalid";
    // Clears what an interrupted run may have left, so the read below starts from no entry.
    ASSERT_TRUE(store->remove(key));
    EXPECT_EQ(store->read(key).value(), std::nullopt);

    auto written = store->write(key, "tok-é1");
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_TRUE(*written);
    EXPECT_EQ(store->read(key).value(), "tok-é1");
    ASSERT_TRUE(store->write(key, "tok-2"));  // a second login replaces it
    EXPECT_EQ(store->read(key).value(), "tok-2");

    EXPECT_TRUE(store->remove(key));
    EXPECT_EQ(store->read(key).value(), std::nullopt);
    EXPECT_TRUE(store->remove(key));  // already gone is fine
}

TEST(CredentialsWindows, ATokenPastTheLimitIsRefusedBySize) {
    auto store = systemCredentialStore();
    const std::string key = "https://unit-test-size.invalid";
    ASSERT_TRUE(store->write(key, std::string(2560, 't')));
    EXPECT_EQ(store->read(key).value(), std::string(2560, 't'));

    // One byte past the 2560 that were just accepted. The write must fail without harming the
    // existing entry.
    auto written = store->write(key, std::string(2561, 'u'));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "it holds at most 2560 bytes, the token has 2561");
    EXPECT_EQ(store->read(key).value(), std::string(2560, 't'));  // the one before stays
    EXPECT_TRUE(store->remove(key));
}

}  // namespace brontavel
