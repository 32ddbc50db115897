#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/records.hpp"
#include "support/decode_text.hpp"

namespace brontavel {

TEST(Decode, WrongTypesFail) {
    struct Case {
        const char *json, *error;
    } cases[] = {
        {R"({"slug":5})", "\"slug\" should be text, not a number"},
        {R"({"live":"yes"})", "\"live\" should be true or false, not text"},
        {R"({"latestDeployment":{"durationMs":1.5}})", "\"durationMs\" should be a whole number, not a number"},
        {R"({"latestDeployment":{"durationMs":"5"}})", "\"durationMs\" should be a whole number, not text"},
        {R"({"latestDeployment":{"createdAt":"yesterday"}})", "\"createdAt\" is not a time: \"yesterday\""},
        {R"({"latestDeployment":[]})", "expected an object, got a list"},
    };
    for (const auto& c : cases) {
        auto p = decodeText<project>(c.json);
        ASSERT_FALSE(p) << c.json;
        EXPECT_EQ(p.error().text, c.error);
    }
}

TEST(Decode, ListsFromArraysOrNull) {
    auto none = decodeText<std::vector<envVar>>("null");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    auto two = decodeText<std::vector<envVar>>(R"([{"key":"A","value":"1","production":true},{"KEY":"B"}])");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2u);
    EXPECT_TRUE((*two)[0].Production);
    EXPECT_FALSE((*two)[0].Preview);
    EXPECT_EQ((*two)[1].Key, "B");
    EXPECT_FALSE(decodeText<std::vector<envVar>>("{}"));
}

TEST(Decode, OnlyTheFirstValueIsRead) {
    auto u = decodeText<user>(R"({"login":"a"} {"login":"b"} trailing)");
    ASSERT_TRUE(u) << u.error().text;
    EXPECT_EQ(u->Login, "a");
    EXPECT_EQ(decodeText<user>("").error().text, "the answer is empty");
    EXPECT_EQ(decodeText<user>("<html>").error().text, "the answer is not JSON");
    EXPECT_EQ(decodeText<user>("{\"login\":\"\xff\"}").error().text, "the answer is not JSON");
}

}  // namespace brontavel
