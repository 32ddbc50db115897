#include <gtest/gtest.h>

#include "commands/dotenv.hpp"

namespace brontavel {

TEST(Dotenv, KeysWrittenOnOneLine) {
    for (const char* name : {"A", "_", "a_1", "DATABASE_URL", "1ST", "my-key", "com.example.x", "É", "a:b"})
        EXPECT_TRUE(isWritableKey(name)) << name;
    for (const char* name :
         {"", "A B", "A\tB", "A\nB", "A\rB", "A=", "$A", "A`", "A\"", "it's", "#A", "A\x1b[2J", "A\x7f"})
        EXPECT_FALSE(isWritableKey(name)) << name;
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
        {"tab\tbell\a", "'tab\tbell\a'", true},
        {"$(rm -rf ~) `id`", "'$(rm -rf ~) `id`'", true},
        // plain double quotes for a single quote beside a character quote() escapes
        {"it's\ttab", "\"it's\ttab\"", true},
        // a line break: the quoted literal, so the variable stays on one line (bash keeps \n as it is)
        {"line one\nline two", "\"line one\\nline two\"", false},
        {"don't\nstop", "\"don't\\nstop\"", false},
        {"tail\n", "\"tail\\n\"", false},
        {"$(id)\n", "\"\\$(id)\\n\"", false},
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
