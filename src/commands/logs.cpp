#include "commands/logs.hpp"

#include <algorithm>
#include <chrono>

#include "api/decode.hpp"
#include "api/endpoints.hpp"
#include "api/json.hpp"
#include "api/records.hpp"
#include "api/stream.hpp"
#include "base/text.hpp"
#include "commands/project_flag.hpp"
#include "commands/seen_records.hpp"
#include "deploy/follow.hpp"
#include "project/resolve.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {

constexpr std::chrono::hours longestWindow{24};
// The stream starts this long before the first fetch was asked for, so nothing falls between them.
constexpr std::chrono::seconds overlap{60};

std::string_view label(std::string_view kind) {
    if (kind == "stdout") return "out";
    if (kind == "stderr") return "err";
    if (kind == "request") return "req";
    if (kind == "system") return "sys";
    return "";
}

// A batch of records as lines ready to print, with their ids to tell which were printed before.
// Kept in a few blocks rather than as records: a batch is made on a worker thread and printed on
// another, and each allocation freed on a thread other than its own costs.
struct LogLines {
    std::string text;  // the lines, one after another
    std::string ids;   // the records' ids, one after another
    struct End {
        size_t id, line;
    };
    std::vector<End> ends;  // per record, where its id ends in ids and its line in text
};

// Formats records as "15:04:05 dep1234 out  text" lines. Time, deployment and kind repeat from line
// to line: their painted texts are kept, not rebuilt.
class LineFormat {
public:
    explicit LineFormat(bool terminal) : terminal_(terminal) {}

    LogLines format(const std::vector<runtimeLog>& records) {
        LogLines lines;
        lines.ends.reserve(records.size());
        size_t text = 0, ids = 0;
        for (const auto& l : records) {
            text += l.Text.size() + 32;  // time, deployment and kind too
            ids += l.ID.size();
        }
        lines.text.reserve(text);
        lines.ids.reserve(ids);
        for (const auto& l : records) {
            line(lines.text, l);
            lines.ids.append(l.ID);
            lines.ends.push_back({lines.ids.size(), lines.text.size()});
        }
        return lines;
    }

private:
    void line(std::string& out, const runtimeLog& l) {
        if (l.Deployment != deployment_ || deploymentText_.empty()) {
            deployment_ = l.Deployment;
            std::string padded = l.Deployment;  // padded to 7 characters, never cut
            padded.append(7 - std::min<size_t>(7, codePoints(padded)), ' ');
            deploymentText_ = dim(padded);
        }
        if (l.Kind != kind_ || kindText_.empty()) {
            kind_ = l.Kind;
            kindText_ = dim(label(l.Kind));
        }
        out.append(clock_.at(l.At)).append(" ").append(deploymentText_).append(" ").append(kindText_).append("  ");
        if (l.Severity == "error" || l.Severity == "warning") {
            std::string text;
            appendShownLog(text, l.Text, terminal_);
            trimLineFeeds(text, 0);
            out.append(l.Severity == "error" ? red(text) : yellow(text));
        } else {
            size_t start = out.size();
            appendShownLog(out, l.Text, terminal_);
            trimLineFeeds(out, start);
        }
        out += '\n';
    }

    // Drops the line feeds that end out, down to from.
    static void trimLineFeeds(std::string& out, size_t from) {
        while (out.size() > from && out.back() == '\n') out.pop_back();
    }

    bool terminal_;
    LogClock clock_;
    std::string deployment_, deploymentText_, kind_, kindText_;
};

// Records as one JSON object per line, for scripts (logs --json).
LogLines jsonLines(const std::vector<runtimeLog>& records) {
    LogLines lines;
    lines.ends.reserve(records.size());
    for (const auto& l : records) {
        lines.text += jsonLine(encode(l));
        lines.ids.append(l.ID);
        lines.ends.push_back({lines.ids.size(), lines.text.size()});
    }
    return lines;
}

// How records are printed: for people (on a terminal or off one), or as JSON.
struct LogStyle {
    bool terminal = false;
    bool json = false;

    LogLines format(const std::vector<runtimeLog>& records) const {
        return json ? jsonLines(records) : LineFormat(terminal).format(records);
    }
};

// A streamed event's records in time order, formatted: the part of the work that can run on a
// worker thread.
Result<LogLines> prepareLogs(std::string_view data, LogStyle style) {
    std::vector<runtimeLog> batch;
    if (auto s = decodeJson(data, batch); !s) return fail(s.error());
    auto older = [](const auto& a, const auto& b) { return a.At < b.At; };
    if (!std::is_sorted(batch.begin(), batch.end(), older)) std::stable_sort(batch.begin(), batch.end(), older);
    return style.format(batch);
}

// Prints each record once, whichever way it arrives.
class RuntimePrinter {
public:
    RuntimePrinter(std::ostream& out, LogStyle style) : out_(out), style_(style) {}

    void printFetched(const std::vector<runtimeLog>& batch) {
        print(style_.format(batch));
        out_ << std::flush;
    }
    void printStreamed(const LogLines& lines) { print(lines); }
    bool printed() const { return printed_; }

private:
    // Lines go to the stream's buffer: a long follow costs a write per full buffer, not per record.
    void print(const LogLines& lines) {
        std::string_view text = lines.text;
        auto write = [&](size_t from, size_t to) {
            if (from == to) return;
            out_ << text.substr(from, to - from);
            printed_ = true;
        };
        // Runs of new records are written whole; a record printed before is left out.
        LogLines::End start{0, 0};
        size_t unwritten = 0;
        for (auto end : lines.ends) {
            if (!seen_.firstTime(std::string_view(lines.ids).substr(start.id, end.id - start.id))) {
                write(unwritten, start.line);
                unwritten = end.line;
            }
            start = end;
        }
        write(unwritten, text.size());
    }

    std::ostream& out_;
    LogStyle style_;
    SeenRecords seen_;
    bool printed_ = false;
};

Outcome runtimeLogs(Invocation& r, client& c, const project& p, Duration since, bool follow, bool json) {
    using std::chrono::system_clock;
    since = std::min<Duration>(since, longestWindow);
    Time start = system_clock::now() - since;
    LogStyle style{.terminal = r.io.outTerminal, .json = json};
    RuntimePrinter printer(r.io.out, style);
    Time asked = system_clock::now();
    std::vector<runtimeLog> first;
    if (auto s = c.get(r.ctx, endpoints::runtimeLogs(p.Slug, queryEscape(formatRfc3339(start))), first); !s) return s;
    printer.printFetched(first);
    if (follow) {
        EventHandler handler(
            [style](StreamEvent& e) {
                if (e.name == "logs") e.prepared = prepareLogs(e.data, style);
            },
            [&](StreamEvent& e) -> Outcome {
                if (e.name != "logs") return {};
                auto& lines = std::any_cast<Result<LogLines>&>(e.prepared);
                if (!lines) return fail(lines.error());
                printer.printStreamed(*lines);
                return {};
            },
            [&] { r.io.out << std::flush; });
        std::string path = endpoints::runtimeLogStream(p.Slug, queryEscape(formatRfc3339(asked - overlap)));
        return stream(r.ctx, c, r.io.err, path, handler);
    }
    // Standard output of --json holds records alone.
    if (!printer.printed())
        (json ? r.io.err : r.io.out) << dim("Nothing logged in the last " + formatDuration(since) + ".") << "\n";
    return {};
}

}  // namespace

Outcome runLogs(Invocation& r, const LogsOptions& o) {
    client c = r.newClient();
    deployment ignored;
    if (o.build && !o.deployment.empty()) return followBuild(r.ctx, c, r.io, o.deployment, o.follow, ignored, o.json);
    auto p = resolveProject(r.ctx, c, projectArg(r.args, o.project));
    if (!p) return fail(p.error());
    if (o.build) {
        if (!p->Latest) return fail(errorf("%s has no deployments yet", p->Slug.c_str()));
        return followBuild(r.ctx, c, r.io, p->Latest->ID, o.follow, ignored, o.json);
    }
    if (p->OutputType != "server")
        return fail(
            errorf("%s is a static site, so nothing runs after the build. See its build log: brontavel logs "
                   "--build",
                   p->Slug.c_str()));
    return runtimeLogs(r, c, *p, o.since, o.follow, o.json);
}

Command logsCmd() {
    Command cmd{"logs [project]", "Show what a server app printed and the requests it served", ArgRule::atMost(1)};
    cmd.longHelp =
        "Runtime logs of a server app, newest last. --follow keeps printing new lines.\n"
        "--build shows the build log of the newest deployment (or of --deployment) instead.";
    cmd.example = "  brontavel logs -f\n  brontavel logs storefront --since 6h\n  brontavel logs --build";
    auto o = std::make_shared<LogsOptions>();
    projectFlag(cmd, o);
    cmd.flag(o, &LogsOptions::follow, "follow", 'f', "keep printing new lines");
    cmd.flag(o, &LogsOptions::since, "since", 0, "how far back to start, up to 24h");
    cmd.flag(o, &LogsOptions::build, "build", 0, "show a build log instead");
    cmd.flag(o, &LogsOptions::deployment, "deployment", 0, "with --build: the deployment id (default: the newest)");
    cmd.flag(o, &LogsOptions::json, "json", 0, "print one JSON object per line instead of text, for scripts");
    cmd.run = [o](Invocation& r) { return runLogs(r, *o); };
    return cmd;
}

}  // namespace brontavel
