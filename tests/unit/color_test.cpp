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

}  // namespace brontavel
