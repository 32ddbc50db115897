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
    // Events after the resume point can come again after a reconnect.
    EXPECT_TRUE(seen.streamed("c"));
    EXPECT_FALSE(seen.streamed("c"));
    EXPECT_FALSE(seen.streamed("a"));
    EXPECT_EQ(seen.kept(), 2u);
    seen.resumePoint();
    EXPECT_EQ(seen.kept(), 1u);
}

}  // namespace brontavel
