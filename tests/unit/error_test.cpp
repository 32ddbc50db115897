/*
 * Wraps a cancellation twice and checks that it is still recognised, with each wrap putting its
 * text and a colon in front.
 */
#include <gtest/gtest.h>

#include "base/error.hpp"

namespace brontavel {

TEST(Error, WrappedCancellationIsStillCancellation) {
    Error inner = wrap("couldn't reach https://x", cancelledError());
    Error outer = wrap("deploying", inner);
    EXPECT_TRUE(isCancelled(outer));
    EXPECT_EQ(outer.text, "deploying: couldn't reach https://x: context canceled");
    EXPECT_FALSE(isCancelled(errorf("plain")));
}

}  // namespace brontavel
