#pragma once
// Server-sent event streams: a pure parser fed arbitrary chunks, and the follow loop that
// reconnects after a drop and resumes after the last event id.
#include <any>
#include <chrono>
#include <concepts>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "api/client.hpp"

namespace brontavel {

// Receives (event name, event id, data) for each complete event; the views live for the call, and
// the data may be moved from.
using Dispatch = std::function<Outcome(std::string_view, std::string_view, std::string&)>;

class EventParser {
public:
    // Longest line accepted before the connection is given up.
    static constexpr size_t maxLine = 64 * 1048576;
    // Largest event data kept: past it the stream is broken, not just the connection.
    static constexpr size_t maxEvent = 16 * 1048576;

    Outcome feed(std::string_view chunk, const Dispatch& dispatch);
    // The end of the body: a last line without a line feed still counts.
    Outcome finish(const Dispatch& dispatch);
    // True once an event went over maxEvent; reconnecting would only get it again.
    bool overflowed() const { return overflowed_; }

private:
    Outcome line(std::string_view text, const Dispatch& dispatch);

    std::string partial_;
    std::string data_, name_, id_;
    bool overflowed_ = false;
};

// An event of a stream, and what the handler's prepare step made of it.
struct StreamEvent {
    std::string name, id, data;
    std::any prepared;
};

// How a stream's events are handled. prepare, when set, does the costly part (decoding, formatting)
// on worker threads, several events at once, so that a fast stream uses more than one core; it may
// touch nothing but its event. handle gets every event in stream order, on the calling thread;
// errDone() from it ends the stream normally. caughtUp, when set, is called whenever every event
// that arrived was handled, before waiting for more: the place to flush what handle printed.
struct EventHandler {
    std::function<void(StreamEvent&)> prepare;
    std::function<Outcome(StreamEvent&)> handle;
    std::function<void()> caughtUp;

    EventHandler(std::function<void(StreamEvent&)> p, std::function<Outcome(StreamEvent&)> h,
                 std::function<void()> c = {})
        : prepare(std::move(p)), handle(std::move(h)), caughtUp(std::move(c)) {}
    // A handler of (event name, event id, data) alone, with nothing to prepare.
    template <class F>
    requires std::invocable<F&, std::string_view, std::string_view, std::string_view> EventHandler(F f)
        : handle([f = std::move(f)](StreamEvent& e) mutable -> Outcome { return f(e.name, e.id, e.data); }) {}
};

// How long to wait before reconnecting: the failure count times this, at most five times.
struct StreamPace {
    std::chrono::milliseconds unit{1000};
};

// Follows the stream at path until the handler returns errDone (none), the context is cancelled
// (the cancellation), the service rejects it (its error), an event is too big, or nine attempts in a
// row get no further than the ones before (the handler's last error, else the connection's). An
// event the handler refused that had an id is not asked for again: a line on notices says so.
Outcome stream(const Context& ctx, client& c, std::ostream& notices, const std::string& path,
               const EventHandler& handler, const StreamPace& pace = {});

}  // namespace brontavel
