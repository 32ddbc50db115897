#include "deploy/follow.hpp"

#include "api/endpoints.hpp"
#include "ui/color.hpp"

namespace {

constexpr size_t pageSize = 2000;

void printLine(Io& io, const logLine& l) { io.out << dim(localClock(l.At)) << "  " << l.Line << "\n"; }

Status followLive(const Context& ctx, client& c, Io& io, const std::string& id, deployment& record,
                  const StreamPace& pace) {
    auto handler = [&](std::string_view name, std::string_view data) -> Status {
        if (name == "lines") {
            std::vector<logLine> lines;
            if (auto s = decodeJson(data, lines); !s) return s;
            for (const auto& l : lines) printLine(io, l);
            io.out.flush();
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

Status followPaged(const Context& ctx, client& c, Io& io, const std::string& id, deployment& record) {
    if (auto s = c.get(ctx, endpoints::deploymentById(id), record); !s) return s;
    int64_t after = 0;
    while (true) {
        std::vector<logLine> page;
        if (auto s = c.get(ctx, endpoints::buildLog(id, after), page); !s) return s;
        for (const auto& l : page) {
            printLine(io, l);
            after = l.ID;
        }
        if (page.size() < pageSize) return {};
    }
}

}  // namespace

Status followBuild(const Context& ctx, client& c, Io& io, const std::string& id, bool live, deployment& record,
                   const StreamPace& pace) {
    record = deployment{};
    return live ? followLive(ctx, c, io, id, record, pace) : followPaged(ctx, c, io, id, record);
}
