#pragma once
// Server-sent event streams: a pure parser fed arbitrary chunks, and the follow loop that
// reconnects after a drop and resumes after the last event id.
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "api/client.hpp"

namespace brontavel {

// Receives (event name, event id, data) for each complete event; the views live for the call.
using Dispatch = std::function<Outcome(std::string_view, std::string_view, std::string_view)>;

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

// Receives (event name, event id, data) like Dispatch; errDone() ends the stream normally.
using EventHandler = Dispatch;

// How long to wait before reconnecting: the failure count times this, at most five times.
struct StreamPace {
    std::chrono::milliseconds unit{1000};
};

// Follows the stream at path until the handler returns errDone (none), the context is cancelled
// (the cancellation), the service rejects it (its error), an event is too big, or nine attempts in a
// row deliver no event the handler accepted (the handler's last error, else the connection's).
Outcome stream(const Context& ctx, client& c, std::ostream& notices, const std::string& path,
               const EventHandler& handler, const StreamPace& pace = {});

}  // namespace brontavel
