// Following a stream whose connections each bring any body, with a handler that refuses some events:
// the follow always ends, within the attempts its progress allows, and says so when it skips an event.
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../unit/support/scripted_transport.hpp"
#include "api/stream.hpp"
#include "fuzz.hpp"

namespace {

using namespace brontavel;

struct Body {
    size_t events = 0;
    std::set<std::string> ids;
};

// What a body holds, as the parser reads it.
Body survey(std::string_view text) {
    Body body;
    EventParser parser;
    Dispatch count = [&](std::string_view, std::string_view id, std::string_view) -> Outcome {
        ++body.events;
        if (!id.empty()) body.ids.insert(std::string(id));
        return {};
    };
    if (parser.feed(text, count)) (void)parser.finish(count);
    return body;
}

// Gives up for the follow once it has gone past the bound, so a follow that never ends shows as one.
class CappedTransport : public ScriptedTransport {
public:
    Context stop;
    size_t cap = 0;

    Outcome send(const Context& ctx, const HttpRequest& request, const HttpReceiver& receiver) override {
        if (sent.size() > cap) stop.cancel();
        return ScriptedTransport::send(ctx, request, receiver);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Connections are separated by a NUL byte; the last one repeats for ever. Events whose data
    // starts with "x" are refused, "end" ends the stream.
    auto service = std::make_shared<CappedTransport>();
    service->chunkSize = 5;
    size_t events = 0;
    std::set<std::string> ids;
    std::string_view input = asText(data, size);
    for (size_t start = 0; start <= input.size();) {
        size_t end = std::min(input.find('\0', start), input.size());
        std::string_view text = input.substr(start, end - start);
        Body body = survey(text);
        events = std::max(events, body.events);
        ids.insert(body.ids.begin(), body.ids.end());
        service->answers.push_back({200, std::string(text)});
        start = end + 1;
    }
    // Each resume point (no id, or an id the service sent) allows at most one connection per event
    // it can get further by, and eight more without progress.
    service->cap = service->answers.size() + 9 * (ids.size() + 1) * (events + 1);
    client c{"https://api.test", "tok", service};
    Context& ctx = service->stop;
    std::ostringstream notices;
    bool skippedWithId = false;
    auto s = stream(
        ctx, c, notices, "/v1/s",
        [&](std::string_view name, std::string_view id, std::string_view data) -> Outcome {
            if (name == "end") return fail(errDone());
            if (data.starts_with("x")) {
                skippedWithId = skippedWithId || !id.empty();
                return fail(errorf("refused"));
            }
            return {};
        },
        StreamPace{std::chrono::milliseconds(0)});
    (void)s;
    if (service->sent.size() > service->cap) broken("the follow went on without progress");
    if ((notices.str().find("Skipped") != std::string::npos) && !skippedWithId)
        broken("a skip was reported for an event that will be asked for again");
    return 0;
}
