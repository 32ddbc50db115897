#include <gtest/gtest.h>

#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {
// Colour is one switch for the whole process; put it back as it was.
class ColorGuard {
public:
    explicit ColorGuard(bool on) : saved_(colorOn()) { setColorOn(on); }
    ~ColorGuard() { setColorOn(saved_); }

private:
    bool saved_;
};
}  // namespace

TEST(Paint, OnlyWithColourOn) {
    {
        ColorGuard on(true);
        EXPECT_EQ(red("x"), "\033[31mx\033[0m");
        EXPECT_EQ(dim("d"), "\033[2md\033[0m");
        EXPECT_EQ(statusText("ready"), "\033[32m● Ready\033[0m");
        EXPECT_EQ(statusText("Ready"), "Ready");
    }
    EXPECT_EQ(red("x"), "x");
}

}  // namespace brontavel
