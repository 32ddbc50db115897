#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "api/client.hpp"
#include "base/text.hpp"
#include "commands/pause.hpp"
#include "project/resolve.hpp"

namespace brontavel {

using namespace std::chrono_literals;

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

TEST(Quote, EscapesLikeAGoLiteral) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"a\"b\\c\td é", R"("a\"b\\c\td é")"},
        {"\a\b\f\n\r\v", R"("\a\b\f\n\r\v")"},
        {std::string("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
        {"\xff\xc3", R"("\xff\xc3")"},
        {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // an encoded surrogate is not UTF-8
        {"\u00a0\u200b\u2028", R"("\u00a0\u200b\u2028")"},
        {"\U0001F600\U000E0001", "\"\U0001F600\\U000e0001\""},
        {"日本語 ١٢٣ ∑", "\"日本語 ١٢٣ ∑\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out);
}

namespace {

// Answers GET runtime with the scripted states in turn.
class RuntimeStates : public HttpTransport {
public:
    std::vector<std::string> bodies;
    size_t polls = 0;
    Outcome send(const Context&, const HttpRequest&, const HttpReceiver& receiver) override {
        std::string body = bodies[std::min(polls++, bodies.size() - 1)];
        receiver.onHead({200, "200 OK"});
        return receiver.onBody(body);
    }
};

struct Wait {
    std::shared_ptr<RuntimeStates> states = std::make_shared<RuntimeStates>();
    client c{"https://api.test", "t", states};
    Context ctx;
    std::istringstream in;
    std::ostringstream out, err;
    Io io{in, out, err};

    Outcome run(std::vector<std::string> bodies) {
        states->bodies = std::move(bodies);
        return waitRunning(ctx, c, io, "shop", "shop.app", Pace{1ms, 1ms, 200ms});
    }
};

}  // namespace

TEST(WaitRunning, PollsUntilRunning) {
    Wait w;
    ASSERT_TRUE(w.run({R"({"status":"starting"})", R"({"status":""})", R"({"status":"running"})"}));
    EXPECT_EQ(w.states->polls, 3u);
    EXPECT_EQ(w.out.str(), "✓ Running at https://shop.app\n");
}

TEST(WaitRunning, FailedAndTimedOut) {
    Wait failed;
    EXPECT_EQ(failed.run({R"({"status":"failed"})"}).error().text, "it didn't start: ");
    Wait reason;
    EXPECT_EQ(reason.run({R"({"status":"failed","detail":"port 3000 never opened"})"}).error().text,
              "it didn't start: port 3000 never opened");
    Wait stuck;
    EXPECT_EQ(stuck.run({R"({"status":"Running"})"}).error().text, "still starting; check with: brontavel logs shop");
    EXPECT_GT(stuck.states->polls, 1u);
    EXPECT_EQ(stuck.out.str(), "");
}

namespace {

// Reads a quoted literal back to its bytes.
std::string unquote(std::string_view lit) {
    std::string out;
    for (size_t i = 1; i + 1 < lit.size();) {
        if (lit[i] != '\\') {
            out += lit[i++];
            continue;
        }
        char e = lit[i + 1];
        const std::string_view simple = "abfnrtv\\\"", value = "\a\b\f\n\r\t\v\\\"";
        if (auto k = simple.find(e); k != std::string_view::npos) {
            out += value[k];
            i += 2;
            continue;
        }
        size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        auto cp = static_cast<char32_t>(std::stoul(std::string(lit.substr(i + 2, digits)), nullptr, 16));
        i += 2 + digits;
        if (e == 'x') {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

TEST(Quote, AnyBytesReadBackUnchanged) {
    std::srand(7);
    for (int round = 0; round < 2000; ++round) {
        std::string value(static_cast<size_t>(std::rand() % 24), '\0');
        for (char& c : value) c = static_cast<char>(std::rand() % 256);
        if (round % 3 == 0) value += "\xF0\x9F\x98\x80\xE2\x80\xA8";  // beyond U+FFFF, and a line separator
        std::string literal = quote(value);
        EXPECT_EQ(unquote(literal), value) << literal;
        EXPECT_EQ(literal.find('\n'), std::string::npos);
    }
}

}  // namespace brontavel
