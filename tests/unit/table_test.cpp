#include <gtest/gtest.h>

#include <sstream>

#include "ui/table.hpp"

namespace brontavel {

namespace {
using Rows = std::vector<std::vector<std::string>>;

std::string render(const Rows& rows) {
    TableWriter t;
    for (const auto& row : rows) t.row(row);
    std::ostringstream out;
    EXPECT_TRUE(t.flush(out));
    return out.str();
}
}  // namespace

TEST(Table, AlignsColumnsAndLeavesTheLastCellUnpadded) {
    struct Case {
        Rows in;
        const char* out;
    } cases[] = {
        {{{"NAME", "URL", "UPDATED"}, {"shop", "https://shop.app", "2m ago"}},
         "NAME   URL                UPDATED\nshop   https://shop.app   2m ago\n"},
        {{{"a", "b"}}, "a   b\n"},
        {{}, ""},
        {{{"no tabs"}}, "no tabs\n"},
        // widths count terminal cells, not bytes
        {{{"é", "x"}, {"ab", "y"}}, "é    x\nab   y\n"},
        {{{"日本", "x"}, {"abcde", "y"}}, "日本    x\nabcde   y\n"},
        {{{"e\xcc\x81", "x"}, {"ab", "y"}}, "e\xcc\x81    x\nab   y\n"},  // a combining accent takes no cell
        // an empty column is kept, three spaces wide
        {{{"", "x"}, {"", "y"}}, "   x\n   y\n"},
        // a row with more cells has extra columns of its own
        {{{"a", "b", "c"}, {"d", "e"}}, "a   b   c\nd   e\n"},
        // a shorter row ends the columns to its right
        {{{"aaaa", "b"}, {"c"}, {"d", "e"}}, "aaaa   b\nc\nd   e\n"},
        // tabs and line breaks in a cell are its text, not separators
        {{{"a\tb", "c"}, {"d\ne", "f"}}, "a\tb   c\nd\ne   f\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.in), c.out) << c.out;
}

TEST(Table, ColourSequencesTakeNoWidth) {
    Rows rows = {{"\033[2mID\033[0m", "\033[2mS\033[0m"}, {"xyz", "\033[32mok\033[0m"}, {"\033[1mw\033[0m", "k"}};
    EXPECT_EQ(render(rows), "\033[2mID\033[0m    \033[2mS\033[0m\nxyz   \033[32mok\033[0m\n\033[1mw\033[0m     k\n");
}

TEST(Table, ManyCellsInOneRowAndManyRows) {
    std::vector<std::string> wide(200000, "x");
    std::string line;
    for (size_t i = 0; i + 1 < wide.size(); ++i) line += "x   ";
    EXPECT_EQ(render({wide}), line + "x\n");
    Rows tall(100000, {"a", "b"});
    std::string out = render(tall);
    EXPECT_EQ(out.size(), 100000 * std::string("a   b\n").size());
}

TEST(Table, AFailedWriteIsTheResult) {
    TableWriter t;
    t.row({"a", "b"});
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    auto written = t.flush(out);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "couldn't write the output");
}

}  // namespace brontavel
