#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ui/io.hpp"

namespace brontavel {

TEST(Ask, ReturnsTrimmedAnswerOrDefault) {
    struct Case {
        const char *input, *answer;
    } cases[] = {{"  shop  \nrest", "shop"}, {"   \n", "my-app"}, {"", "my-app"}, {"last", "last"}};
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out, err;
        Io io{in, out, err};
        EXPECT_EQ(ask(io, "Create one named", "my-app"), c.answer);
        EXPECT_EQ(err.str(), "Create one named (my-app) ");
        EXPECT_EQ(out.str(), "");
    }
}

TEST(ReadLine, TellsEmptyInputFromAnEmptyLine) {
    std::string line;
    std::istringstream empty("");
    EXPECT_FALSE(readLine(empty, line));
    std::istringstream blank("\nnext");
    EXPECT_TRUE(readLine(blank, line));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(readLine(blank, line));
    EXPECT_EQ(line, "next");
}

TEST(IsCiJob, AnyValueButFalseOrZero) {
    for (const char* ci : {"true", "1", "yes", "False", "woodpecker"}) EXPECT_TRUE(isCiJob(ci)) << ci;
    for (const char* ci : {"", "false", "0"}) EXPECT_FALSE(isCiJob(ci)) << ci;
}

}  // namespace brontavel
