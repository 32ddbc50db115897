#include "api/stream.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#include "base/ordered_work.hpp"

#include "ui/color.hpp"

namespace brontavel {

Outcome EventParser::feed(std::string_view chunk, const Dispatch& dispatch) {
    while (!chunk.empty()) {
        size_t end = chunk.find('\n');
        if (end == std::string_view::npos) {
            if (partial_.size() + chunk.size() > maxLine) return fail(errorf("an event stream line is over 64 MiB"));
            partial_.append(chunk);
            return {};
        }
        Outcome s;
        if (partial_.empty()) {
            s = line(chunk.substr(0, end), dispatch);
        } else {
            partial_.append(chunk.substr(0, end));
            s = line(partial_, dispatch);
            partial_.clear();  // its room is kept for the next long line
        }
        if (!s) return s;
        chunk.remove_prefix(end + 1);
    }
    return {};
}

Outcome EventParser::finish(const Dispatch& dispatch) {
    if (partial_.empty()) return {};
    std::string last = std::move(partial_);
    partial_.clear();
    return line(last, dispatch);
}

Outcome EventParser::line(std::string_view text, const Dispatch& dispatch) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) {
        Outcome s;
        if (!data_.empty()) {
            data_.pop_back();  // the line feed after the last data line
            s = dispatch(name_, id_, data_);
        }
        data_.clear();
        name_.clear();
        id_.clear();
        return s;
    }
    if (text.front() == ':') return {};
    size_t colon = text.find(':');
    std::string_view field = text.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (field == "data") {
        if (data_.size() + value.size() + 1 > maxEvent) {
            overflowed_ = true;
            return fail(errorf("an event from the service is over 16 MiB"));
        }
        data_.reserve(data_.size() + value.size() + 1);  // room for the line feed too: one allocation
        data_.append(value);
        data_ += '\n';
    } else if (field == "event") {
        name_ = value;
    } else if (field == "id") {
        id_ = value;
    }
    return {};
}

namespace {

struct Attempt {
    size_t accepted = 0;  // events the handler accepted
    bool handlerFailed = false;
    bool skipped = false;  // the refused event had an id, so the next connection resumes after it
    bool overflowed = false;
    Outcome result;
};

// The most event data held between the connection and the handler: enough for the workers to keep
// busy while threads wait their turn on a loaded machine, yet memory stays flat however fast the
// stream comes. An event of any size still passes, alone.
constexpr size_t maxHeld = 4 * 1048576;
// Events go to the workers in batches of about this much while earlier ones are in flight: the
// hand-overs between threads then cost per batch, not per event. Small next to maxHeld, so that
// several batches are worked on at once.
constexpr size_t batchWeight = 256 * 1024;

using Batch = std::vector<StreamEvent>;

// One connection, from the request to the end of its body. It is read on a thread of its own and
// its events prepared on workers, so reading, preparing and handling overlap; the handler still
// gets every event in order, on this thread. Its first refusal ends the connection.
Attempt streamOnce(const Context& ctx, client& c, const std::string& path, std::string& lastId,
                   const EventHandler& handler) {
    Attempt attempt;
    Context reading;  // ends the connection on Ctrl+C, or once the handler is done with it
    auto forward = ctx.onCancel([&] { reading.cancel(); });
    OrderedWork<Batch> events(std::thread::hardware_concurrency(), [&handler]() -> OrderedWork<Batch>::Work {
        if (!handler.prepare) return [](Batch&) {};
        return [&handler](Batch& batch) {
            for (auto& e : batch) handler.prepare(e);
        };
    });
    Outcome received;
    bool overflowed = false;
    std::thread reader([&, resumeAfter = lastId] {
        EventParser parser;
        Dispatch give = [&](std::string_view name, std::string_view id, std::string& data) -> Outcome {
            if (auto s = reading.check(); !s) return s;
            events.waitForRoom(maxHeld);
            size_t held = sizeof(StreamEvent) + name.size() + id.size() + data.size();  // many tiny events weigh too
            events.gather(StreamEvent{std::string(name), std::string(id), std::move(data), {}}, held, batchWeight);
            return {};
        };
        received =
            c.doStream(reading, path, resumeAfter, [&](std::string_view chunk) { return parser.feed(chunk, give); });
        if (received) received = parser.finish(give);
        overflowed = parser.overflowed();
        events.close();
    });
    Outcome handled;
    while (auto batch = events.next()) {
        for (auto& event : *batch) {
            if (handled && ctx.cancelled()) handled = fail(cancelledError());  // nothing more is printed after Ctrl+C
            if (!handled) break;                                               // dropped: the connection is ending
            if (!event.id.empty()) lastId = event.id;
            handled = handler.handle(event);
            if (handled) {
                ++attempt.accepted;
            } else {
                attempt.handlerFailed = !hasKind(handled.error(), ErrorKind::streamDone);
                attempt.skipped = attempt.handlerFailed && !event.id.empty();
                reading.cancel();
            }
        }
        if (handler.caughtUp && handled && events.size() == 0) handler.caughtUp();
    }
    reader.join();
    if (handler.caughtUp) handler.caughtUp();
    attempt.result = handled ? received : handled;
    attempt.overflowed = overflowed && handled;
    return attempt;
}

}  // namespace

Outcome stream(const Context& ctx, client& c, std::ostream& notices, const std::string& path,
               const EventHandler& handler, const StreamPace& pace) {
    std::string lastId;
    int failures = 0;
    // How far connections that resumed from the same point got: a stream without ids starts over
    // each time, and only a connection that gets further than the ones before is progress.
    std::string resumedFrom;
    size_t reached = 0;
    while (true) {
        if (lastId != resumedFrom) resumedFrom = lastId, reached = 0;
        Attempt attempt = streamOnce(ctx, c, path, lastId, handler);
        const Outcome& r = attempt.result;
        if (ctx.cancelled()) return fail(cancelledError());
        if (!r && hasKind(r.error(), ErrorKind::streamDone)) return {};
        if (!r &&
            (hasKind(r.error(), ErrorKind::api) || hasKind(r.error(), ErrorKind::notSignedIn) || attempt.overflowed))
            return r;
        if (attempt.skipped)
            notices << yellow("Skipped an event that couldn't be read: " + r.error().text) << "\n" << std::flush;
        failures = attempt.accepted > reached ? 1 : failures + 1;
        reached = std::max(reached, attempt.accepted);
        if (failures > 8) {
            // An event the handler keeps refusing is its fault, not the connection's.
            if (attempt.handlerFailed) return r;
            return fail(errorf("lost the connection to %s: %s", c.api().c_str(),
                               r ? "the stream kept closing" : r.error().text.c_str()));
        }
        if (failures > 1) notices << dim("Reconnecting…") << "\n" << std::flush;
        if (auto s = ctx.sleepFor(pace.unit * std::min(failures, 5)); !s) return s;
    }
}

}  // namespace brontavel
