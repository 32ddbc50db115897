/*
 * Checks how JSON answers become records: type errors that name the field, key matching, lists and
 * numbers out of range. Most tests go through decodeText(), which parses a text and fills the type
 * asked for. Others call Fields or inBatches() directly, the latter to see how a long list is cut
 * into smaller arrays before parsing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/decode.hpp"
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
        // The errors of the nested deployment surface here unchanged, so decoding a project is
        // enough to reach them.
        auto p = decodeText<project>(c.json);
        ASSERT_FALSE(p) << c.json;
        EXPECT_EQ(p.error().text, c.error);
    }
}

TEST(Decode, KeysMatchWithoutRegardToCaseOnly) {
    struct Case {
        const char *json, *key;
        bool found;
    } cases[] = {
        {R"({"SEVERITY":1})", "severity", true},
        {R"({"DeploymentID":1})", "deploymentId", true},  // past the first 8 bytes too
        {R"({"deploymentIx":1})", "deploymentId", false},
        {R"({"a[b":1})", "a{b", false},  // '[' and '{' differ by the case bit alone, but are no letters
        {R"({"@":1})", "`", false},
        {R"({"\u00c9t\u00e9":1})", "\xc3\xa9t\xc3\xa9", false},  // only ASCII letters fold
        {R"({"id":1})", "idx", false},
        {R"({"idx":1})", "id", false},
    };
    for (const auto& c : cases) {
        auto value = parseJson(c.json);
        ASSERT_TRUE(value) << c.json;
        // Every case is an object, so value_unsafe() has one to return.
        EXPECT_EQ(Fields(value->get_object().value_unsafe()).find(c.key).has_value(), c.found) << c.json << " " << c.key;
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
    // A flag missing from the JSON stays false.
    EXPECT_FALSE((*two)[0].Preview);
    EXPECT_EQ((*two)[1].Key, "B");
    EXPECT_FALSE(decodeText<std::vector<envVar>>("{}"));
}

TEST(Decode, ListsAreParsedInBatchesOfItems) {
    struct Case {
        std::string json;
        // Each batch is a complete array of its own. Spaces around the items are dropped while
        // those inside an item stay, and brackets within a string don't count. An item of 1 << 20
        // digits fills a batch alone, and the 2 and 3 after it share the next; an empty list makes
        // no batch.
        std::vector<std::string> batches;
    } cases[] = {
        {"[]", {}},
        {" \t[ \r\n] trailing", {}},
        {R"([1, "a]\"}", {"b": [2, {}]}, [[]], null] )", {R"([1,"a]\"}",{"b": [2, {}]},[[]],null])"}},
        {"[" + std::string(1 << 20, '1') + ",2,3]", {"[" + std::string(1 << 20, '1') + "]", "[2,3]"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> batches;
        auto array = inBatches(c.json, [&](std::string_view batch) -> Outcome {
            batches.emplace_back(batch);
            return {};
        });
        ASSERT_TRUE(array) << c.json;
        // True means that the text held a list, even an empty one. Other values give false without
        // an error, as the checks below show.
        EXPECT_TRUE(*array) << c.json;
        EXPECT_EQ(batches, c.batches) << c.json;
    }
    for (const char* other : {"", "null", R"({"a": [1]})", "1"})
        EXPECT_FALSE(*inBatches(other, [](std::string_view) { return Outcome{}; })) << other;
    // Each text opens a list but breaks inside it, and decodeText() reports them all the same way.
    for (const char* broken : {"[{} {}]", "[,{}]", "[{},]", "[{}", "[", R"([{"a)", "[{]"})
        EXPECT_EQ(decodeText<std::vector<envVar>>(broken).error().text, "the answer is not JSON") << broken;
}

namespace {

// A record without fields keeps 17 million items small. Its decodeFields() has to be in the same
// namespace, where argument-dependent lookup from a template finds it.
struct empty {};
[[maybe_unused]] Outcome decodeFields(const Fields&, empty&) { return {}; }

}  // namespace

TEST(Decode, ListsLongerThanTheParserCounts) {
    constexpr size_t items = 17'000'000;  // simdjson counts an array's items only up to 16,777,215
    std::string json = "[{}";
    // Adds three bytes for each further item, about 51 MB in all.
    for (size_t i = 1; i < items; ++i) json += ",{}";
    json += "]";
    auto list = decodeText<std::vector<empty>>(json);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), items);
}

TEST(Decode, WholeNumbersWiderThan64BitsFailOnlyWhereRead) {
    // No field of user reads "n" or "s", so their numbers are passed over, and the one in quotes
    // is only text.
    auto u = decodeText<user>(
        R"({"login":"a","n":[123456789012345678901234567890,-99999999999999999999],"s":"1e99999999999999999999"})");
    ASSERT_TRUE(u) << u.error().text;
    EXPECT_EQ(u->Login, "a");
    // This is 2^64, one more than an unsigned 64-bit number holds.
    auto list = decodeText<std::vector<envVar>>(R"([{"key":"A","n":18446744073709551616}])");
    ASSERT_TRUE(list) << list.error().text;
    EXPECT_EQ(list->at(0).Key, "A");
    EXPECT_EQ(decodeText<deployment>(R"({"durationMs":99999999999999999999999})").error().text,
              "\"durationMs\" should be a whole number, not a number");
    // 2^64 - 1 still fits an unsigned 64-bit number but not a signed one, so it is refused too.
    EXPECT_EQ(decodeText<deployment>(R"({"durationMs":18446744073709551615})").error().text,
              "\"durationMs\" should be a whole number, not a number");
    // Unlike a long whole number, an exponent beyond the range of a double fails the whole answer,
    // even in a field that isn't read.
    EXPECT_EQ(decodeText<user>(R"({"n":1e99999})").error().text, "the answer is not JSON");
}

TEST(Decode, OnlyTheFirstValueIsRead) {
    auto u = decodeText<user>(R"({"login":"a"} {"login":"b"} trailing)");
    ASSERT_TRUE(u) << u.error().text;
    EXPECT_EQ(u->Login, "a");
    EXPECT_EQ(decodeText<user>("").error().text, "the answer is empty");
    EXPECT_EQ(decodeText<user>("<html>").error().text, "the answer is not JSON");
    // A byte that isn't UTF-8 makes the text invalid JSON, even inside a string.
    EXPECT_EQ(decodeText<user>("{\"login\":\"\xff\"}").error().text, "the answer is not JSON");
}

}  // namespace brontavel
