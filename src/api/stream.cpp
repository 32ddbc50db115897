#include "api/stream.hpp"

#include <algorithm>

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
            std::string whole = std::move(partial_);
            partial_.clear();
            s = line(whole, dispatch);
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
    bool accepted = false;  // the handler accepted at least one event
    bool handlerFailed = false;
    bool overflowed = false;
    Outcome result;
};

// One connection, from the request to the end of its body.
Attempt streamOnce(const Context& ctx, client& c, const std::string& path, const std::string& lastId,
                   const Dispatch& dispatch) {
    Attempt attempt;
    Dispatch counted = [&](std::string_view name, std::string_view id, std::string_view data) {
        Outcome s = dispatch(name, id, data);
        if (s) attempt.accepted = true;
        else attempt.handlerFailed = !hasKind(s.error(), ErrorKind::streamDone);
        return s;
    };
    EventParser parser;
    attempt.result = c.doStream(ctx, path, lastId, [&](std::string_view chunk) { return parser.feed(chunk, counted); });
    if (attempt.result) attempt.result = parser.finish(counted);
    attempt.overflowed = parser.overflowed();
    return attempt;
}

}  // namespace

Outcome stream(const Context& ctx, client& c, std::ostream& notices, const std::string& path,
               const EventHandler& handler, const StreamPace& pace) {
    std::string lastId;
    int failures = 0;
    Dispatch dispatch = [&](std::string_view name, std::string_view id, std::string_view data) {
        if (!id.empty()) lastId = id;
        return handler(name, id, data);
    };
    while (true) {
        Attempt attempt = streamOnce(ctx, c, path, lastId, dispatch);
        const Outcome& r = attempt.result;
        if (ctx.cancelled()) return fail(cancelledError());
        if (!r && hasKind(r.error(), ErrorKind::streamDone)) return {};
        if (!r &&
            (hasKind(r.error(), ErrorKind::api) || hasKind(r.error(), ErrorKind::notSignedIn) || attempt.overflowed))
            return r;
        failures = attempt.accepted ? 1 : failures + 1;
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
