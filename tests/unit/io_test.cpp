#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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
        Context ctx;
        EXPECT_EQ(ask(ctx, io, "Create one named", "my-app"), c.answer);
        EXPECT_EQ(err.str(), "Create one named (my-app) ");
        EXPECT_EQ(out.str(), "");
    }
}

TEST(ReadAnswer, TypedAtTheTerminalHiddenOnlyWhenSecret) {
    std::istringstream in("from the stream\n");
    std::ostringstream out, err;
    std::vector<bool> echoes;
    Io io{in, out, err, true, true};
    io.typedLine = [&](const Context&, bool echo) -> Result<std::optional<std::string>> {
        echoes.push_back(echo);
        return std::optional<std::string>("typed");
    };
    Context ctx;
    EXPECT_EQ(readAnswer(ctx, io, true).value(), "typed");
    EXPECT_EQ(ask(ctx, io, "Name", "x"), "typed");
    EXPECT_EQ(echoes, (std::vector<bool>{false, true}));
    io.inTerminal = false;  // piped: a line of the stream
    EXPECT_EQ(readAnswer(ctx, io, true).value(), "from the stream");
    EXPECT_EQ(readAnswer(ctx, io, true).value(), std::nullopt);
}

TEST(Ask, ACancelledReadIsTheAnswer) {
    std::istringstream in;
    std::ostringstream out, err;
    Io io{in, out, err, true, true};
    io.typedLine = [](const Context&, bool) -> Result<std::optional<std::string>> { return fail(cancelledError()); };
    Context ctx;
    auto answer = ask(ctx, io, "Name", "x");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(isCancelled(answer.error()));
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

}  // namespace brontavel
