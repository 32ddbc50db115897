#include <gtest/gtest.h>

#include "commands/seen_records.hpp"

namespace brontavel {

TEST(SeenRecords, FetchedIdsStayAndStreamedOnesLastUntilTheNextResumePoint) {
    SeenRecords seen;
    EXPECT_TRUE(seen.fetched("a"));
    EXPECT_FALSE(seen.fetched("a"));
    // The stream starts earlier than the fetch: its overlap is dropped, new records pass once.
    EXPECT_FALSE(seen.streamed("a"));
    EXPECT_TRUE(seen.streamed("b"));
    EXPECT_FALSE(seen.streamed("b"));
    seen.resumePoint();
    // Nothing streamed before the resume point can come again, so it is forgotten; what comes after
    // it can, after a reconnect, and is dropped until the next one. The fetched ids stay.
    EXPECT_TRUE(seen.streamed("b"));
    EXPECT_FALSE(seen.streamed("b"));
    EXPECT_TRUE(seen.streamed("c"));
    EXPECT_FALSE(seen.streamed("c"));
    EXPECT_FALSE(seen.streamed("a"));
    seen.resumePoint();
    EXPECT_TRUE(seen.streamed("b"));
    EXPECT_TRUE(seen.streamed("c"));
    EXPECT_FALSE(seen.streamed("a"));
}

}  // namespace brontavel
