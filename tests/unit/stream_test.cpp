/*
 * Tests the event stream in two layers: the parser that turns arbitrary chunks of text into
 * events, and the follow loop that reconnects and resumes around it. Parser tests feed text
 * directly and record what the handler gets. Follow tests script one HTTP answer per attempt, then
 * check the events handled, the requests sent and the notices printed. In both, the handler steers
 * by its result: an error stops the parsing, and the done error ends a follow as a success.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "api/stream.hpp"
#include "support/scripted_transport.hpp"

namespace brontavel {

namespace {

// Owned copies of one event's fields, since the handler is given only views; the defaulted
// comparison lets whole lists be compared.
struct Seen {
    std::string name, id, data;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> parseInPieces(std::string_view text, size_t cut) {
    EventParser p;
    std::vector<Seen> seen;
    Dispatch record = [&](std::string_view n, std::string_view i, std::string_view d) -> Outcome {
        seen.push_back({std::string(n), std::string(i), std::string(d)});
        return {};
    };
    // At a cut of 0 or of the full length one of the two pieces is empty, which must change
    // nothing.
    EXPECT_TRUE(p.feed(text.substr(0, cut), record));
    EXPECT_TRUE(p.feed(text.substr(cut), record));
    EXPECT_TRUE(p.finish(record));
    return seen;
}

}  // namespace

TEST(EventParser, SameEventsWhereverTheChunksSplit) {
    std::string text =
        ": keep-alive\r\n"
        "event: lines\r\ndata: []\r\nid: 42\r\n\r\n"
        "data:x\n\n"
        "data:  y\n\n"
        "data: a\ndata: b\nretry: 5\n\n"
        "id: 7\n\n"
        "event: end\ndata\n\n"
        "data: unterminated";
    // The comment line gives no event, and neither does the block with only an id. Just one space
    // after the colon is dropped, so "data:  y" gives " y". Two data lines join with a line break,
    // a bare "data" still makes an event with empty data, and the last, unterminated event is
    // discarded. An id belongs to its own event here: "x" has none although 42 came before.
    std::vector<Seen> want = {{"lines", "42", "[]"}, {"", "", "x"}, {"", "", " y"}, {"", "", "a\nb"}, {"end", "", ""}};
    for (size_t cut = 0; cut <= text.size(); ++cut) ASSERT_EQ(parseInPieces(text, cut), want) << "cut at " << cut;
}

TEST(EventParser, HandlerErrorStopsAtOnce) {
    EventParser p;
    int calls = 0;
    // Both events arrive in one chunk, so a count of 1 shows that the rest of the chunk is dropped
    // after the error.
    auto s = p.feed("data: 1\n\ndata: 2\n\n", [&](auto, auto, auto) -> Outcome {
        ++calls;
        return fail(errDone());
    });
    EXPECT_FALSE(s);
    EXPECT_EQ(calls, 1);
}

TEST(EventParser, LinesOver64MiBAreRefused) {
    EventParser p;
    std::string big(EventParser::maxLine, 'x');
    auto none = [](auto, auto, auto) -> Outcome { return {}; };
    // No line break is fed, so the parser has to hold the whole line: exactly maxLine bytes pass
    // and one more is refused. overflowed() stays false here, unlike for an oversized event.
    EXPECT_TRUE(p.feed(big, none));
    EXPECT_FALSE(p.feed("y", none));
    EXPECT_FALSE(p.overflowed());
}

TEST(EventParser, EventsOver16MiBAreRefusedWhileTheyGrow) {
    EventParser p;
    auto none = [](auto, auto, auto) -> Outcome { return {}; };
    std::string line = "data: " + std::string(65536, 'x') + "\n";
    Outcome s;
    size_t fed = 0;
    // No blank line ever ends the event, so the refusal has to come while it is still growing. The
    // cap of twice the limit keeps the loop finite if no refusal comes.
    while (s && fed < 2 * EventParser::maxEvent) {
        s = p.feed(line, none);
        fed += line.size();
    }
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "an event from the service is over 16 MiB");
    // Leaves room for one line beyond the limit: the refusal must come no later than the line that
    // crosses it.
    EXPECT_LE(fed, EventParser::maxEvent + line.size());
    EXPECT_TRUE(p.overflowed());
}

namespace {

// One follow with its scripted service, context and records. The service is declared before the
// client because members are initialised in declaration order and the client is built from it.
struct Follow {
    std::shared_ptr<ScriptedTransport> service = std::make_shared<ScriptedTransport>();
    client c{"https://api.test", "tok", service};
    Context ctx;
    std::ostringstream notices;
    std::vector<std::string> events;

    Outcome run() {
        return stream(
            ctx, c, notices, "/v1/s",
            [&](std::string_view name, std::string_view, std::string_view data) -> Outcome {
                // Recorded before the verdict, so refused events and the final "end" are in the
                // list too.
                events.push_back(std::string(name) + ":" + std::string(data));
                if (name == "bad") return fail(errorf("not a batch"));
                return name == "end" ? fail(errDone()) : Outcome{};
            },
            StreamPace{std::chrono::milliseconds(1)});
    }
};

}  // namespace

TEST(Stream, ResumesAfterTheLastIdWithoutANotice) {
    Follow f;
    // The first answer closes without an "end" event, which forces a second request; that one must
    // name id 2, the last one handled.
    f.service->answers = {{200, "id: 1\ndata: a\n\nid: 2\ndata: b\n\n"}, {200, "event: end\ndata: x\n\n"}};
    ASSERT_TRUE(f.run());
    EXPECT_EQ(f.events, (std::vector<std::string>{":a", ":b", "end:x"}));
    EXPECT_EQ(f.service->header(0, "Last-Event-ID"), "");
    EXPECT_EQ(f.service->header(1, "Last-Event-ID"), "2");
    EXPECT_EQ(f.service->header(0, "Accept"), "text/event-stream");
    EXPECT_EQ(f.service->header(0, "Authorization"), "Bearer tok");
    EXPECT_EQ(f.notices.str(), "");
}

TEST(Stream, EachFailureEndsTheFollowAfterItsOwnNumberOfAttempts) {
    struct Case {
        const char* name;
        ScriptedTransport::Answer answer;  // given to every attempt
        std::string error;
        size_t attempts;
        size_t notices;
        // The oversized case raises this to 65536: 16 MiB in pieces of 7 bytes would take about
        // 2.4 million calls.
        size_t chunkSize = 7;
    };
    const std::vector<Case> cases = {
        {"a stream that closes without an event gives up after nine",
         {200, ": nothing\n"},
         "lost the connection to https://api.test: the stream kept closing",
         9,
         7},
        {"a rejected answer is not retried", {404, R"({"detail":"no such deployment"})"}, "no such deployment", 1, 0},
        {"a refused event is no delivery, and its error ends the follow",
         {200, "event: bad\ndata: x\n\n"},
         "not a batch",
         9,
         7},
        {"an oversized event ends it at once",
         {200, "data: " + std::string(EventParser::maxEvent, 'x') + "\n\n"},
         "an event from the service is over 16 MiB",
         1,
         0,
         65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Follow f;
        f.service->chunkSize = c.chunkSize;
        // The script repeats its last answer, so one entry serves however many attempts are made.
        // Nine attempts mean eight reconnections but only seven notices: one reconnection goes
        // unannounced.
        f.service->answers = {c.answer};
        auto s = f.run();
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text, c.error);
        EXPECT_EQ(f.service->sent.size(), c.attempts);
        size_t notices = 0;
        // The step past each match start keeps the next search from finding the same notice again.
        for (size_t at = 0; (at = f.notices.str().find("Reconnecting…", at)) != std::string::npos; ++at) ++notices;
        EXPECT_EQ(notices, c.notices);
    }
}

TEST(Stream, AnAcceptedEventResetsTheCountEvenBesideARefusedOne) {
    Follow f;
    // "ok" is accepted before "bad" is refused on the same connection, so the attempt counts as a
    // success and the reconnection prints nothing.
    f.service->answers = {{200, "data: ok\n\nevent: bad\ndata: x\n\n"}, {200, "event: end\ndata: x\n\n"}};
    ASSERT_TRUE(f.run());
    EXPECT_EQ(f.notices.str(), "");
}

// A stream without ids starts over at each connection: only getting past the event that failed
// before is progress, so an event that never decodes ends the follow instead of replaying for ever.
TEST(Stream, OnlyAConnectionThatGetsFurtherIsProgress) {
    const std::string reconnecting = "Reconnecting…\n";
    const std::string good = "data: ok\n\n", bad = "event: bad\ndata: x\n\n", end = "event: end\ndata: x\n\n";
    // In the case that falls short, the attempts fail at the third, second and fourth event. Only
    // the second attempt gets no further than an earlier one, which gives the single notice, and
    // the fourth attempt reaches the end.
    struct Case {
        const char* name;
        std::vector<std::string> bodies;  // one per attempt; the last one ends the stream
        std::string error;                // empty when the stream ends
        size_t attempts;
        std::string notices;
    } cases[] = {
        {"the same event fails every time", std::vector<std::string>(12, good + bad), "not a batch", 9,
         reconnecting + reconnecting + reconnecting + reconnecting + reconnecting + reconnecting + reconnecting},
        {"each connection gets one event further", {good + bad, good + good + bad, end}, "", 3, ""},
        {"a connection that falls short of the one before",
         {good + good + bad, good + bad, good + good + good + bad, end},
         "",
         4,
         reconnecting},
        {"with ids, the failed event is skipped once, and said so",
         {"id: 1\n" + good + "id: 2\n" + bad, end},
         "",
         2,
         "Skipped an event that couldn't be read: not a batch\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Follow f;
        for (const auto& body : c.bodies) f.service->answers.push_back({200, body});
        // Where the last body is already "end" the extra one is never handled, as the first stops
        // the stream. In the case that fails every time, nine attempts never reach the twelfth
        // body.
        f.service->answers.back().body += end;
        auto s = f.run();
        if (c.error.empty()) EXPECT_TRUE(s) << s.error().text;
        else EXPECT_EQ(s ? "(none)" : s.error().text, c.error);
        EXPECT_EQ(f.service->sent.size(), c.attempts);
        EXPECT_EQ(f.notices.str(), c.notices);
    }
}

TEST(Stream, CancelledEndsWithTheCancellation) {
    Follow f;
    // Cancelled before the start, so the transport refuses the first send; the error must remain
    // the cancellation and not become a lost connection.
    f.ctx.cancel();
    f.service->answers = {{200, ""}};
    auto s = f.run();
    ASSERT_FALSE(s);
    EXPECT_TRUE(isCancelled(s.error()));
}

TEST(Stream, PreparedEventsAreHandledInStreamOrderAndARefusalDropsTheRest) {
    Follow f;
    std::string body;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        body += "id: " + std::to_string(i) + "\ndata: " + std::to_string(i) + "\n\n";
        expected.push_back(std::to_string(i) + " prepared");
    }
    // The refused event has no id, so the resumed request names 299, the last one handled. "after"
    // shares the first answer with it and must not be handled.
    f.service->answers = {{200, body + "event: bad\ndata: x\n\ndata: after\n\n"}, {200, "event: end\ndata: x\n\n"}};
    std::vector<std::string> handled;
    int caughtUp = 0;
    // The first function fills in the prepared value and the second consumes it. any_cast throws
    // unless the stored type is exactly std::string, so the two must change together.
    EventHandler handler([](StreamEvent& e) { e.prepared = e.data + " prepared"; },
                         [&](StreamEvent& e) -> Outcome {
                             if (e.name == "bad") return fail(errorf("not a batch"));
                             if (e.name == "end") return fail(errDone());
                             handled.push_back(std::any_cast<std::string>(e.prepared));
                             return {};
                         },
                         [&] { ++caughtUp; });
    ASSERT_TRUE(stream(f.ctx, f.c, f.notices, "/v1/s", handler, StreamPace{std::chrono::milliseconds(1)}));
    EXPECT_EQ(handled, expected);  // in order, and nothing after the refused event
    EXPECT_EQ(f.service->header(1, "Last-Event-ID"), "299");
    EXPECT_GE(caughtUp, 2);  // at least at the end of each connection
    EXPECT_EQ(f.notices.str(), "");
}

}  // namespace brontavel
