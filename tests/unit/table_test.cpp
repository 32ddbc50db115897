#include <gtest/gtest.h>

#include <sstream>

#include "ui/table.hpp"

namespace brontavel {

namespace {
std::string render(const std::string& text) {
    TableWriter t;
    t.write(text);
    std::ostringstream out;
    t.flush(out);
    return out.str();
}
}  // namespace

TEST(Table, AlignsColumnsAndLeavesTheLastCellUnpadded) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"NAME\tURL\tUPDATED\nshop\thttps://shop.app\t2m ago\n",
         "NAME   URL                UPDATED\nshop   https://shop.app   2m ago\n"},
        {"a\tb\n", "a   b\n"},
        {"", ""},
        {"no tabs\n", "no tabs\n"},
        // widths count code points, not bytes
        {"é\tx\nab\ty\n", "é    x\nab   y\n"},
        // an empty column is kept, three spaces wide
        {"\tx\n\ty\n", "   x\n   y\n"},
        // a tab inside a cell text makes an extra cell on that line only
        {"a\tb\tc\nd\te\n", "a   b   c\nd   e\n"},
        // a line feed inside a cell text ends the line, and the column block with it
        {"aaaa\tb\nc\nd\te\n", "aaaa   b\nc\nd   e\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.in), c.out) << c.in;
}

TEST(Table, ColourSequencesCountTowardsWidth) {
    // "\033[2m" and "\033[0m" are 4 code points each; "\033[32m" is 5.
    std::string dimHead = "\033[2mID\tS\033[0m\n";
    std::string row = "x\t\033[32mok\033[0m\n";
    EXPECT_EQ(render(dimHead + row), "\033[2mID   S\033[0m\nx        \033[32mok\033[0m\n");
}

}  // namespace brontavel
