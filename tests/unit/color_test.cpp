#include <gtest/gtest.h>

#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {
// Colour is one switch for the whole process, off in tests unless one turns it on.
struct ColorOn {
    ColorOn() { setColorOn(true); }
    ~ColorOn() { setColorOn(false); }
};
}  // namespace

TEST(Paint, OnlyWithColourOn) {
    {
        ColorOn on;
        EXPECT_EQ(red("x"), "\033[31mx\033[0m");
        EXPECT_EQ(dim("d"), "\033[2md\033[0m");
        EXPECT_EQ(statusText("ready"), "\033[32m● Ready\033[0m");
        EXPECT_EQ(statusText("Ready"), "Ready");
    }
    EXPECT_EQ(red("x"), "x");
}

TEST(WithoutColor, DropsOnlyColourSequences) {
    struct Case {
        const char *text, *plain;
    } cases[] = {
        {"\033[31mError: \033[0mtext", "Error: text"},
        {"a \033[2;36mb\033[0m c", "a b c"},
        {"\033[Kclear stays", "\033[Kclear stays"},
        {"cut \033[31", "cut \033[31"},
        {"é ✓ \033", "é ✓ \033"},
    };
    for (const auto& c : cases) EXPECT_EQ(withoutColor(c.text), c.plain) << c.text;
}

}  // namespace brontavel
