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
            delivered_ = true;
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
    bool delivered = false;
    Outcome result;
};

// One connection, from the request to the end of its body.
Attempt streamOnce(const Context& ctx, client& c, const std::string& path, const std::string& lastId,
                   const Dispatch& dispatch) {
    EventParser parser;
    Outcome sent = c.doStream(ctx, path, lastId, [&](std::string_view chunk) { return parser.feed(chunk, dispatch); });
    if (sent) sent = parser.finish(dispatch);
    return {parser.delivered(), sent};
}

}  // namespace

Outcome stream(const Context& ctx, client& c, std::ostream& notices, const std::string& path,
               const EventHandler& handler, const StreamPace& pace) {
    std::string lastId;
    int failures = 0;
    Dispatch dispatch = [&](std::string_view name, std::string_view id, std::string_view data) {
        if (!id.empty()) lastId = id;
        return handler(name, data);
    };
    while (true) {
        Attempt attempt = streamOnce(ctx, c, path, lastId, dispatch);
        const Outcome& r = attempt.result;
        if (ctx.cancelled() || (!r && hasKind(r.error(), ErrorKind::streamDone))) return {};
        if (!r && (hasKind(r.error(), ErrorKind::api) || hasKind(r.error(), ErrorKind::notSignedIn))) return r;
        failures = attempt.delivered ? 1 : failures + 1;
        if (failures > 8)
            return fail(errorf("lost the connection to %s: %s", c.api().c_str(),
                               r ? "the stream kept closing" : r.error().text.c_str()));
        if (failures > 1) notices << dim("Reconnecting…") << "\n" << std::flush;
        if (!ctx.sleepFor(pace.unit * std::min(failures, 5))) return {};
    }
}

}  // namespace brontavel
