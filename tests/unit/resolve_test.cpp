#include <gtest/gtest.h>

#include "project/resolve.hpp"

namespace brontavel {

TEST(GithubRemote, MatchesScpAndWebForms) {
    struct Case {
        const char *remote, *repo;
    } cases[] = {
        {"git@github.com:Acme/Shop.git", "Acme/Shop"},
        {"https://github.com/acme/shop", "acme/shop"},
        {"https://github.com/acme/shop.git/", "acme/shop"},
        {"https://github.com/acme/shop/", "acme/shop"},
        {"ssh://git@github.com/acme/my.site.js.git", "acme/my.site.js"},
        {"https://github.com/acme/shop.git.git", "acme/shop.git"},
        {"https://user:pw@github.com/acme/shop", "acme/shop"},
        {"https://github.com:443/acme/shop", ""},
        {"https://github.com/acme", ""},
        {"https://github.com/acme/shop/tree/main", ""},
        {"https://GitHub.com/acme/shop", ""},
        {"https://gitlab.com/acme/shop", ""},
        {"https://githubXcom/acme/shop", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(githubRepoOf(c.remote), c.repo) << c.remote;
}

}  // namespace brontavel
