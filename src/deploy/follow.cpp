#include "deploy/follow.hpp"

#include "api/decode.hpp"
#include "api/endpoints.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {

constexpr size_t pageSize = 2000;

// Lines are gathered per batch and written at once: a long log costs one write per batch.
void printLines(Io& io, LogClock& clock, const std::vector<logLine>& lines) {
    std::string text;
    for (const auto& l : lines) text.append(clock.at(l.At)).append("  ").append(shownLog(l.Line, io.outTerminal)) += '\n';
    io.out << text << std::flush;
}

Outcome followLive(const Context& ctx, client& c, Io& io, const std::string& id, deployment& record,
                   const StreamPace& pace) {
    LogClock clock;
    auto handler = [&](std::string_view name, std::string_view, std::string_view data) -> Outcome {
        if (name == "lines") {
            std::vector<logLine> lines;
            if (auto s = decodeJson(data, lines); !s) return s;
            printLines(io, clock, lines);
        } else if (name == "status") {
            // Onto the working record: members the event lacks keep their values.
            if (auto s = decodeJson(data, record); !s) return s;
        } else if (name == "end") {
            return fail(errDone());
        }
        return {};
    };
    if (auto s = stream(ctx, c, io.err, endpoints::buildLogStream(id), handler, pace); !s) return s;
    if (!ctx.cancelled() && record.active()) return c.get(ctx, endpoints::deploymentById(id), record);
    return {};
}

Outcome followPaged(const Context& ctx, client& c, Io& io, const std::string& id, deployment& record) {
    if (auto s = c.get(ctx, endpoints::deploymentById(id), record); !s) return s;
    LogClock clock;
    int64_t after = 0;
    while (true) {
        std::vector<logLine> page;
        if (auto s = c.get(ctx, endpoints::buildLog(id, after), page); !s) return s;
        // A full page that does not move on would be asked for again and again (and printed again).
        if (page.size() == pageSize && page.back().ID <= after)
            return fail(errorf("the build log does not move past line %lld: the service sent a full page again",
                               static_cast<long long>(after)));
        printLines(io, clock, page);
        if (page.size() < pageSize) return {};
        after = page.back().ID;
    }
}

}  // namespace

Outcome followBuild(const Context& ctx, client& c, Io& io, const std::string& id, bool live, deployment& record,
                    const StreamPace& pace) {
    record = deployment{};
    return live ? followLive(ctx, c, io, id, record, pace) : followPaged(ctx, c, io, id, record);
}

}  // namespace brontavel
