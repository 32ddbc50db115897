#include "deploy/follow.hpp"

#include "api/decode.hpp"
#include "api/endpoints.hpp"
#include "api/json.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {

constexpr size_t pageSize = 2000;

// How lines are printed: for people on a terminal or off one, or as JSON for scripts.
struct LineStyle {
    bool terminal = false;
    bool json = false;
    std::string deployment;  // named in each JSON line
};

// A batch of lines as one text, written at once.
std::string formatLines(const std::vector<logLine>& lines, const LineStyle& style) {
    std::string text;
    if (style.json) {
        for (const auto& l : lines) text += jsonLine(encode(l, style.deployment));
        return text;
    }
    bool terminal = style.terminal;
    size_t size = 0;
    for (const auto& l : lines) size += l.Line.size() + 24;  // the time, its gap and the line feed
    text.reserve(size);
    LogClock clock;
    for (const auto& l : lines) {
        appendShownLog(text.append(clock.at(l.At)).append("  "), l.Line, terminal);
        text += '\n';
    }
    return text;
}

// A "lines" event's text, ready to print: the part of the work that can run on a worker thread.
Result<std::string> prepareLines(std::string_view data, const LineStyle& style) {
    std::vector<logLine> lines;
    if (auto s = decodeJson(data, lines); !s) return fail(s.error());
    return formatLines(lines, style);
}

Outcome followLive(const Context& ctx, client& c, Io& io, const std::string& id, deployment& record,
                   const LineStyle& style, const StreamPace& pace) {
    EventHandler handler(
        [&style](StreamEvent& e) {
            if (e.name == "lines") e.prepared = prepareLines(e.data, style);
        },
        [&](StreamEvent& e) -> Outcome {
            if (e.name == "lines") {
                auto& text = std::any_cast<Result<std::string>&>(e.prepared);
                if (!text) return fail(text.error());
                io.out << *text;
            } else if (e.name == "status") {
                // Onto the working record: members the event lacks keep their values.
                if (auto s = decodeJson(e.data, record); !s) return s;
            } else if (e.name == "end") {
                return fail(errDone());
            }
            return {};
        },
        [&] { io.out << std::flush; });
    if (auto s = stream(ctx, c, io.err, endpoints::buildLogStream(id), handler, pace); !s) return s;
    if (!ctx.cancelled() && record.active()) return c.get(ctx, endpoints::deploymentById(id), record);
    return {};
}

Outcome followPaged(const Context& ctx, client& c, Io& io, const std::string& id, deployment& record,
                    const LineStyle& style) {
    if (auto s = c.get(ctx, endpoints::deploymentById(id), record); !s) return s;
    int64_t after = 0;
    while (true) {
        std::vector<logLine> page;
        if (auto s = c.get(ctx, endpoints::buildLog(id, after), page); !s) return s;
        if (page.size() < pageSize) {
            io.out << formatLines(page, style) << std::flush;
            return {};
        }
        // A full page (or a longer one) that does not move on would be asked for again and again, and
        // printed again: it stops, and only a first page is new enough to print.
        bool first = after == 0;
        bool stuck = page.back().ID <= after;
        if (first || !stuck) io.out << formatLines(page, style) << std::flush;
        if (stuck)
            return fail(errorf("the build log does not move past line %lld%s", static_cast<long long>(after),
                               first ? "" : ": the service sent a full page again"));
        after = page.back().ID;
    }
}

}  // namespace

Outcome followBuild(const Context& ctx, client& c, Io& io, const std::string& id, bool live, deployment& record,
                    bool json, const StreamPace& pace) {
    record = deployment{};
    LineStyle style{.terminal = io.outTerminal, .json = json, .deployment = id};
    return live ? followLive(ctx, c, io, id, record, style, pace) : followPaged(ctx, c, io, id, record, style);
}

}  // namespace brontavel
