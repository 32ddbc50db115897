/*
 * Checks how suggestName turns a list of candidates into one project name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deploy/flows.hpp"

namespace brontavel {

TEST(SuggestName, CleansTheFirstUsefulCandidate) {
    // A candidate that cleans to nothing, like "---", gives way to the next, and "my-app" is the
    // last resort. 62 letters plus "-b" are cut to 63 characters, and then the dash left at the
    // end goes too.
    struct Case {
        std::vector<std::string> in;
        std::string out;
    } cases[] = {
        {{"My Cool App!", "folder"}, "my-cool-app"},
        {{"@acme/Site", "folder"}, "site"},
        {{"---", "Folder Name"}, "folder-name"},
        {{"", "/"}, "my-app"},
        {{"!!!", "..."}, "my-app"},
        {{"a--b__c", ""}, "a-b-c"},
        {{std::string(70, 'a')}, std::string(63, 'a')},
        {{std::string(62, 'a') + "-b"}, std::string(62, 'a')},
        {{"trailing/", ""}, "trailing"},
    };
    for (const auto& c : cases) EXPECT_EQ(suggestName(c.in), c.out) << c.in[0];
}

}  // namespace brontavel
