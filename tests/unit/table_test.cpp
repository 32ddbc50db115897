/*
 * Checks the text a table writer produces from rows of cells: alignment, cutting to a given width,
 * large inputs and a failed write. Rows are collected first, then optionally fitted, and written
 * by the flush, because a column's width depends on all its rows. Widths are terminal cells, so
 * accents, wide characters and colour sequences are compared by what they occupy on screen.
 */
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
    // A column is as wide as its widest cell plus three spaces. "日本" takes 4 cells beside the 5 of
    // "abcde", so it gets 1 + 3 = 4 spaces.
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
    // "ID" is 2 cells wide in a column of 3, so four spaces follow its reset sequence, and "w"
    // gets five.
    Rows rows = {{"\033[2mID\033[0m", "\033[2mS\033[0m"}, {"xyz", "\033[32mok\033[0m"}, {"\033[1mw\033[0m", "k"}};
    EXPECT_EQ(render(rows), "\033[2mID\033[0m    \033[2mS\033[0m\nxyz   \033[32mok\033[0m\n\033[1mw\033[0m     k\n");
}

namespace {
// The order holds column indexes from 0, the first to be cut first. Fitting comes after the rows
// are added, as it needs their widths.
std::string fitted(const Rows& rows, size_t width, const std::vector<size_t>& order) {
    TableWriter t;
    for (const auto& row : rows) t.row(row);
    t.fit(width, order);
    std::ostringstream out;
    EXPECT_TRUE(t.flush(out));
    return out.str();
}
}  // namespace

TEST(Table, FitCutsAColumnDownToItsHeading) {
    Rows rows = {{"ID", "COMMIT", "AGE"}, {"a1", "main 0123456 Fix the cart", "3h"}, {"b2", "short", "1d"}};
    // Uncut, the table is 2 + 3 + 25 + 3 + 3 = 36 wide. At 30 the commit column gets 19 cells, the
    // ellipsis included. At 14 it would get 3, but it stops at the 6 of its heading, so the table
    // stays 17 wide.
    struct Case {
        size_t width;
        const char* out;
    } cases[] = {
        {36,
         "ID   COMMIT                      AGE\n"
         "a1   main 0123456 Fix the cart   3h\n"
         "b2   short                       1d\n"},
        {30,
         "ID   COMMIT                AGE\n"
         "a1   main 0123456 Fix t\xe2\x80\xa6   3h\n"
         "b2   short                 1d\n"},
        {14,
         "ID   COMMIT   AGE\n"
         "a1   main \xe2\x80\xa6   3h\n"
         "b2   short    1d\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(fitted(rows, c.width, {1}), c.out) << c.width;
}

TEST(Table, FitCutsColumnsInTheOrderGiven) {
    Rows rows = {{"ID", "PROJECT", "COMMIT", "AGE"}, {"a1", "storefront-europe", "main Fix the cart", "3h"}};
    // The full width is 48, so COMMIT gives up 8 of its 17 cells and PROJECT is untouched.
    EXPECT_EQ(fitted(rows, 40, {2, 1}),
              "ID   PROJECT             COMMIT      AGE\n"
              "a1   storefront-europe   main Fix\xe2\x80\xa6   3h\n");
    // COMMIT stops at its heading's 6 cells, which leaves 37; PROJECT gives up the other 7 and
    // goes from 17 to 10.
    EXPECT_EQ(fitted(rows, 30, {2, 1}),
              "ID   PROJECT      COMMIT   AGE\n"
              "a1   storefron\xe2\x80\xa6   main \xe2\x80\xa6   3h\n");
}

TEST(Table, FitClosesColourOpenAtTheCut) {
    Rows rows = {{"ID", "C"}, {"a", "\033[2mmain 0123456\033[0m Fix"}};
    // The cut drops the cell's own reset sequence, so one has to be added after the ellipsis or
    // the colour would run on.
    EXPECT_EQ(fitted(rows, 10, {1}), "ID   C\na    \033[2mmain\xe2\x80\xa6\033[0m\n");
}

TEST(Table, ManyCellsInOneRowAndManyRows) {
    std::vector<std::string> wide(200000, "x");
    std::string line;
    // Stops one short because the last cell has no padding.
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
    // A stream already in a bad state makes the write fail without a real device.
    out.setstate(std::ios::badbit);
    auto written = t.flush(out);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "couldn't write the output");
}

}  // namespace brontavel
