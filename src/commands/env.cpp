/*
 * Lists, saves, deletes and pulls a project's environment variables through the service's API.
 * Each run function makes a client, resolves the project and returns the first failure it meets.
 * Listing and pulling then read the variables through fetchVars, while adding and deleting send
 * one request and print a confirmation. The builders at the end bind flags to a shared options
 * object, and the run lambda of each command reads that same object once the flags are parsed.
 */
#include "commands/env.hpp"

#include <algorithm>

#include "api/client.hpp"
#include "api/endpoints.hpp"
#include "api/json.hpp"
#include "api/records.hpp"
#include "base/text.hpp"
#include "commands/dotenv.hpp"
#include "commands/json_flag.hpp"
#include "commands/project_flag.hpp"
#include "platform/file.hpp"
#include "platform/files.hpp"
#include "project/resolve.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"
#include "ui/table.hpp"

namespace brontavel {

namespace {

// The same eight dots stand for every value, so the table doesn't give away how long a value is or
// whether it is empty.
constexpr const char* hiddenValue = "••••••••";

// A value read from a pipe or file stops here, one byte past 16 KiB.
constexpr size_t pipedValueLimit = 16385;

// With both false the result is still "Preview", so runEnvAdd refuses that case before it gets
// here.
std::string targets(bool production, bool preview) {
    return production && preview ? "Production, Preview" : production ? "Production" : "Preview";
}

// Removes every trailing CR and LF, not just one: "abc\r\n\n" becomes "abc", while spaces and
// inner line breaks stay. The view points into the caller's text, so readValue copies it into a
// string before that text goes away.
std::string_view trimLineEnds(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A project without variables is a success with an empty list; callers decide what that means.
Result<std::vector<envVar>> fetchVars(const Context& ctx, client& c, const std::string& slug) {
    std::vector<envVar> vars;
    if (auto s = c.get(ctx, endpoints::projectEnv(slug), vars); !s) return fail(s.error());
    return vars;
}

// On a terminal the value is one line. From a pipe or file it is everything up to the limit, so a
// value of several lines keeps its inner breaks.
Result<std::string> readValue(const Context& ctx, Io& io, const std::string& name) {
    if (io.inTerminal) {
        // The prompt goes to standard error to keep standard output free of it, and is flushed
        // because no line end follows.
        io.err << "Value for " << name << " (then Enter): " << std::flush;
        auto line = readAnswer(ctx, io, true);
        // Two things can go wrong: the read itself fails, or it succeeds but yields no line.
        if (!line) return fail(line.error());
        if (!*line) return fail(errorf("no value on standard input"));
        return std::string(trimLineEnds(**line));
    }
    std::string value(pipedValueLimit, '\0');
    io.in.read(value.data(), static_cast<std::streamsize>(value.size()));
    // Input shorter than the buffer sets eofbit and failbit, which is the normal case here, so
    // only badbit counts as an error.
    if (io.in.bad()) return fail(errorf("couldn't read standard input"));
    // Cuts the buffer to the bytes that arrived; with 5 bytes read, the other 16380 zero bytes
    // must not become part of the value.
    value.resize(static_cast<size_t>(io.in.gcount()));
    // Input that ends at once is no value: a job started without any (cron, ssh -n) saves nothing.
    if (value.empty()) return fail(errorf("no value on standard input"));
    auto text = decodeInputText(value);
    if (!text) return fail(text.error());
    return std::string(trimLineEnds(*text));
}

}  // namespace

Outcome runEnvLs(Invocation& r, const EnvLsOptions& o) {
    client c = r.newClient();
    auto p = resolveProject(r.ctx, c, projectArg(r.args, o.project));
    if (!p) return fail(p.error());
    auto vars = fetchVars(r.ctx, c, p->Slug);
    if (!vars) return fail(vars.error());
    if (o.json) {
        // Values stay hidden unless asked for, as in the table; a revealed one is whole. A hidden one is
        // null, so no script takes a mask for the value.
        Json doc = encodeAll(*vars);
        if (!o.reveal)
            for (auto& v : doc) v["value"] = nullptr;
        r.io.out << jsonDocument(doc);
        return {};
    }
    // The JSON branch has returned by now, so a script gets a document for an empty list too, not
    // this hint.
    if (vars->empty()) {
        r.io.out << "No variables. Add one: brontavel env add NAME\n";
        return {};
    }
    TableWriter table;
    table.row({dim("NAME"), dim("VALUE"), dim("USED BY")});
    for (const auto& v : *vars) {
        // Only the table shortens a revealed value; --json --reveal is the way to get a long one
        // whole.
        std::string value = o.reveal ? trunc(shown(v.Value, r.io.outTerminal), 60) : dim(hiddenValue);
        table.row({shown(v.Key, r.io.outTerminal), value, targets(v.Production, v.Preview)});
    }
    return table.flush(r.io.out);
}

Outcome runEnvAdd(Invocation& r, const EnvAddOptions& o) {
    client c = r.newClient();
    // The arguments hold the variable's name and value, so the project can be named only by the
    // option. In runEnvLs the positional argument may name it as well.
    auto p = resolveProject(r.ctx, c, o.project);
    if (!p) return fail(p.error());
    // Checked before the value is read, so nobody is prompted for a value that can't be saved.
    if (!o.production && !o.preview) return fail(errorf("pick production, preview or both"));
    const std::string& name = r.args[0];
    // An argument that is present but empty still counts as the value; standard input is read only
    // when there is no second argument. args[0] relies on the ArgRule in envAddCmd.
    auto value = r.args.size() > 1 ? Result<std::string>(r.args[1]) : readValue(r.ctx, r.io, name);
    if (!value) return fail(value.error());
    envVar v{.Key = name, .Value = *value, .Production = o.production, .Preview = o.preview};
    // The request carries a list even for a single variable: {"vars": [{...}]}.
    Json body{{"vars", Json::array({encode(v)})}};
    if (auto s = c.doRequest(r.ctx, "POST", endpoints::projectEnv(p->Slug), &body); !s) return s;
    r.io.out << green("✓") << " Saved " << bold(name) << " for " << shown(p->Slug, r.io.outTerminal) << " ("
             << targets(o.production, o.preview) << "). Redeploy to use it: brontavel deploy\n";
    return {};
}

// Sends the delete without looking the name up first, so the answer for an unknown name is the
// service's.
Outcome runEnvRm(Invocation& r, const EnvRmOptions& o) {
    client c = r.newClient();
    auto p = resolveProject(r.ctx, c, o.project);
    if (!p) return fail(p.error());
    const std::string& name = r.args[0];
    if (auto s = c.doRequest(r.ctx, "DELETE", endpoints::projectEnvKey(p->Slug, name)); !s) return s;
    r.io.out << green("✓") << " Deleted " << bold(name) << " from " << shown(p->Slug, r.io.outTerminal)
             << ". It stays in running deployments until you redeploy.\n";
    return {};
}

namespace {

// The service's text in the comment line, without what a reader could take for the start of a new
// line: a sourced file would run it. Line and paragraph separators end lines for some readers too.
std::string oneLine(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        size_t len = sequenceLength(text, i, &cp);
        if (len > 0 && isPrintable(cp)) out.append(text.substr(i, len));
        // A length of 0 still moves on by one byte: that byte is dropped and the loop is sure to
        // end.
        i += std::max<size_t>(1, len);
    }
    return out;
}

}  // namespace

// Builds the whole file in memory and writes it last, so a failed request leaves an existing file
// as it was.
Outcome runEnvPull(Invocation& r, const EnvPullOptions& o) {
    client c = r.newClient();
    auto p = resolveProject(r.ctx, c, o.project);
    if (!p) return fail(p.error());
    std::string path = r.args.empty() ? ".env.local" : r.args[0];
    // Whatever exists at the path counts, not just a regular file, so pulling to /dev/stdout needs
    // --force too.
    if (!o.force && fileStatus(path).value_or(FileStatus{}).kind != FileKind::missing)
        return fail(errorf("%s already exists. Use --force to overwrite it", path.c_str()));
    auto vars = fetchVars(r.ctx, c, p->Slug);
    if (!vars) return fail(vars.error());
    // Key order makes two pulls easy to compare, whatever order the service sent.
    std::sort(vars->begin(), vars->end(), [](const envVar& a, const envVar& b) { return a.Key < b.Key; });
    std::string text = format("# %s variables of %s, from Brontavel. Don't commit this file.\n",
                              o.preview ? "preview" : "production", oneLine(p->Slug).c_str());
    int count = 0;
    for (const auto& v : *vars) {
        // A variable used by both targets turns up in either pull; one meant only for the other
        // target is passed over without a message and isn't counted.
        if (!(o.preview ? v.Preview : v.Production)) continue;
        // A key is written as it is: one that could add lines or break the line is left out.
        if (!isWritableKey(v.Key)) {
            r.io.err << yellow("Skipped " + quote(v.Key) + ": not a name a .env file can hold") << "\n";
            continue;
        }
        DotenvValue value = dotenvValue(v.Value);
        // This is only a warning: the variable is still written and counted, unlike a skipped key.
        if (!value.exact)
            r.io.err << yellow("The value of " + v.Key + " may not read back exactly in every .env reader") << "\n";
        text += v.Key + "=" + value.text + "\n";
        ++count;
    }
    // A device or a FIFO (/dev/stdout, a shell's >(...)) is written to; a file is replaced whole.
    bool stream = fileStatus(path).value_or(FileStatus{}).kind == FileKind::other;
    // The file holds the values in plain text, so it is written with read and write access for its
    // owner alone.
    auto written = stream ? writeToStream(utf8Path(path), text)
                          : writeFileAtomic(utf8Path(path), text,
                                            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    if (!written) return written;
    r.io.out << green("✓") << " Wrote " << count << (count == 1 ? " variable" : " variables") << " to " << path << "\n";
    return {};
}

namespace {

Command envLsCmd() {
    Command cmd{"ls [project]", "List variables (values hidden unless --reveal)", ArgRule::atMost(1)};
    cmd.aliases = {"list"};
    // Shared, because the lambda runs after this function has returned; its copy of the pointer
    // keeps the options alive.
    auto o = std::make_shared<EnvLsOptions>();
    projectFlag(cmd, o);
    cmd.flag(o, &EnvLsOptions::reveal, "reveal", 0, "show the values");
    jsonFlag(cmd, o);
    cmd.run = [o](Invocation& r) { return runEnvLs(r, *o); };
    return cmd;
}

Command envAddCmd() {
    Command cmd{"add NAME [VALUE]", "Add or replace a variable; the value is read from standard input when not given",
                ArgRule::between(1, 2)};
    cmd.example =
        "  brontavel env add API_URL https://api.example.com\n"
        "  brontavel env add DATABASE_URL < secret.txt     (keeps the value out of shell history)\n"
        "  brontavel env add SENTRY_DSN --preview=false";
    auto o = std::make_shared<EnvAddOptions>();
    projectFlag(cmd, o);
    // Both options start out true, so these flags serve to switch a target off: --preview=false
    // alone saves for production only.
    cmd.flag(o, &EnvAddOptions::production, "production", 0, "use in production deployments");
    cmd.flag(o, &EnvAddOptions::preview, "preview", 0, "use in preview deployments");
    cmd.run = [o](Invocation& r) { return runEnvAdd(r, *o); };
    return cmd;
}

Command envRmCmd() {
    Command cmd{"rm NAME", "Delete a variable", ArgRule::exactly(1)};
    cmd.aliases = {"remove"};
    auto o = std::make_shared<EnvRmOptions>();
    projectFlag(cmd, o);
    cmd.run = [o](Invocation& r) { return runEnvRm(r, *o); };
    return cmd;
}

Command envPullCmd() {
    Command cmd{"pull [file]", "Write the variables to a .env file for local development (default .env.local)",
                ArgRule::atMost(1)};
    auto o = std::make_shared<EnvPullOptions>();
    projectFlag(cmd, o);
    cmd.flag(o, &EnvPullOptions::preview, "preview", 0, "pull the preview variables instead of production");
    cmd.flag(o, &EnvPullOptions::force, "force", 0, "overwrite the file if it exists");
    cmd.run = [o](Invocation& r) { return runEnvPull(r, *o); };
    return cmd;
}

}  // namespace

Command envCmd() {
    Command cmd{"env", "Manage environment variables"};
    cmd.longHelp = "Variables are used by the build and by the running app. Changes apply from the next deployment.";
    // The parent gets no run function of its own; the work is in these children.
    cmd.children = {envLsCmd(), envAddCmd(), envRmCmd(), envPullCmd()};
    return cmd;
}

}  // namespace brontavel
