#include <gtest/gtest.h>

#include "commands/dotenv.hpp"

namespace brontavel {

TEST(Dotenv, VariableNames) {
    for (const char* name : {"A", "_", "a_1", "DATABASE_URL", "_x9"}) EXPECT_TRUE(isVariableName(name)) << name;
    for (const char* name : {"", "1A", "A-B", "A.B", "A B", "A\nB=1", "É", "A=", "$A"})
        EXPECT_FALSE(isVariableName(name)) << name;
}

TEST(Dotenv, EachValueGetsAQuotingEveryReaderReadsBack) {
    struct Case {
        std::string value, text;
        bool exact;
    } cases[] = {
        // today's form wherever it already reads back
        {"plain", "\"plain\"", true},
        {"", "\"\"", true},
        {"it's # café 日本 !", "\"it's # café 日本 !\"", true},
        {"$1 costs $", "'$1 costs $'", true},
        // single quotes for the rest, when they can hold the value
        {"say \"hi\"", "'say \"hi\"'", true},
        {"C:\\path\\x", "'C:\\path\\x'", true},
        {"line one\nline two", "'line one\nline two'", true},
        {"tab\tbell\a", "'tab\tbell\a'", true},
        {"$(rm -rf ~) `id`", "'$(rm -rf ~) `id`'", true},
        // plain double quotes for a single quote with a line break
        {"don't\nstop", "\"don't\nstop\"", true},
        // nothing reads back everywhere: the quoted literal, which bash expands nothing in
        {"it's \"both\"\n", "\"it's \\\"both\\\"\\n\"", false},
        {"two\\\\slashes", "\"two\\\\\\\\slashes\"", false},
        {"ends\\", "\"ends\\\\\" # \"", false},  // the comment keeps python-dotenv on this line
        {"cr\r\n", "\"cr\\r\\n\"", false},
        {std::string("nul\0", 4), "\"nul\\x00\"", false},
        {"bad \xff", "\"bad \\xff\"", false},
        {"$HOME", "\"\\$HOME\"", false},
        {"${A@P}", "\"\\${A@P}\"", false},
        {"a\\$b", "\"a\\\\\\$b\"", false},
        {"$(id) $USER it's", "\"\\$(id) \\$USER it's\"", false},
        {"`id` $X'", "\"\\`id\\` \\$X'\"", false},
    };
    for (const auto& c : cases) {
        DotenvValue got = dotenvValue(c.value);
        EXPECT_EQ(got.text, c.text) << c.value;
        EXPECT_EQ(got.exact, c.exact) << c.value;
    }
}

}  // namespace brontavel
