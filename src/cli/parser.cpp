/*
 * Turns a command line into a call on one command of a tree. execute adds the built-in commands,
 * then walks the words from the root, going down a level for each word that names a child and
 * setting flags and other words aside in order. parseFlags reads those against the last command
 * reached, hands values to its flags and returns the positionals. Errors come back as values, with
 * similar names suggested for an unknown command or long flag.
 */
#include <algorithm>

#include "base/text.hpp"
#include "base/version.hpp"
#include "cli/command.hpp"
#include "cli/completion.hpp"
#include "cli/help.hpp"

namespace brontavel {

namespace {

using Path = std::vector<const Command*>;

// A lone "-" counts as an ordinary word. "--" passes this test too, so callers deal with it first.
bool looksLikeFlag(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// Whether a flag word takes the next word as its value ("--new NAME", "-m msg").
bool consumesNext(const Command& cmd, std::string_view arg) {
    if (startsWith(arg, "--")) {
        if (arg.find('=') != std::string_view::npos) return false;
        const Flag* f = cmd.flag(arg.substr(2));
        return f && f->type() != FlagType::boolean;
    }
    if (arg.size() != 2) return false;
    const Flag* f = cmd.flag(arg[1]);
    return f && f->type() != FlagType::boolean;
}

// Edit distance kept in one row: after pass i, row[j] is the cost of turning the first i bytes of
// a into the first j of b. "cat" and "cut" give 1, "lgoin" and "login" 2, as a swap costs two
// edits.
size_t levenshtein(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten: the next column needs the previous row's value as
            // its diagonal.
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The names close to word (at most two edits away, or starting with it), one per line after a
// "Did you mean this?" paragraph; nothing when none is.
std::string didYouMean(std::string_view word, const std::vector<std::string>& names) {
    std::string lower = toLower(word);
    std::string suggestions;
    for (const auto& n : names) {
        std::string name = toLower(n);
        // Both sides are in lower case, so "DEP" finds deploy by its prefix although they are
        // three edits apart.
        if (levenshtein(lower, name) <= 2 || startsWith(name, lower)) suggestions += "\t" + n + "\n";
    }
    return suggestions.empty() ? "" : "\n\nDid you mean this?\n" + suggestions;
}

Error unknownCommand(const Command& root, std::string_view word) {
    std::vector<std::string> names;
    for (const Command& c : root.children)
        if (!c.hidden && c.name() != "help") names.push_back(c.name());
    return Error{.text = format("unknown command %s for %s", quote(word).c_str(), quote(root.name()).c_str()) +
                         didYouMean(word, names)};
}

Error unknownFlag(const Command& cmd, bool isRoot, std::string_view name) {
    std::string text = "unknown flag: --" + std::string(name);
    // Reached with "--=value". The search word would be a bare "--", which starts every candidate,
    // so all flags would be suggested.
    if (name.empty()) return Error{.text = text};
    std::vector<std::string> names;
    for (const Flag& f : cmd.flags) names.push_back("--" + f.name);
    names.push_back("--help");
    if (isRoot) names.push_back("--version");
    return Error{.text = text + didYouMean("--" + std::string(name), names)};
}

struct Parsed {
    std::vector<std::string> positionals;
    bool help = false;
    bool version = false;
};

// Parses the flags of cmd in command-line order; the first error wins.
Result<Parsed> parseFlags(Command& cmd, bool isRoot, const std::vector<std::string>& args) {
    Parsed p;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            p.positionals.insert(p.positionals.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        if (!looksLikeFlag(arg)) {
            p.positionals.push_back(arg);
            continue;
        }
        if (startsWith(arg, "--")) {
            std::string_view body = std::string_view(arg).substr(2);
            size_t eq = body.find('=');
            std::string name(body.substr(0, eq));
            // Stays empty when no "=" was typed. "--name=" gives a present but empty value, which
            // does not take the next word.
            std::optional<std::string_view> value;
            if (eq != std::string_view::npos) value = body.substr(eq + 1);
            if (name == "help" || (isRoot && name == "version")) {
                (name == "help" ? p.help : p.version) = true;
                continue;
            }
            Flag* f = cmd.flag(name);
            if (f == nullptr) return fail(unknownFlag(cmd, isRoot, name));
            if (!value && f->type() == FlagType::boolean) value = "true";
            if (!value) {
                if (i + 1 >= args.size()) return fail(errorf("flag needs an argument: --%s", name.c_str()));
                // The next word is taken whatever it looks like: "--message --json" sets the
                // message to "--json".
                value = args[++i];
            }
            if (auto s = f->set(*value); !s) return fail(s.error());
            continue;
        }
        // One dash may carry several letters: booleans are set one after another, and the first
        // flag that needs a value takes the rest of the word.
        std::string_view cluster = std::string_view(arg).substr(1);
        for (size_t j = 0; j < cluster.size(); ++j) {
            char c = cluster[j];
            std::string_view rest = cluster.substr(j + 1);
            Flag* f = cmd.flag(c);
            // The command's own flag for the letter goes first; h and v are built in only where it
            // has none.
            if (f == nullptr && (c == 'h' || (isRoot && c == 'v'))) {
                (c == 'h' ? p.help : p.version) = true;
                continue;
            }
            if (f == nullptr)
                return fail(errorf("unknown shorthand flag: '%c' in -%.*s", c, int(cluster.size()), cluster.data()));
            if (f->type() == FlagType::boolean) {
                if (startsWith(rest, "=")) {
                    if (auto s = f->set(rest.substr(1)); !s) return fail(s.error());
                    break;
                }
                (void)f->set("true");
                continue;
            }
            if (startsWith(rest, "=")) rest.remove_prefix(1);
            std::string value(rest);
            // "-mfix" and "-m=fix" both give "fix"; only "-m" with nothing behind it reads the
            // next word. In "-m=" the sign still follows the letter, so the value is empty.
            if (rest.empty() && j + 1 == cluster.size()) {
                if (i + 1 >= args.size())
                    return fail(
                        errorf("flag needs an argument: '%c' in -%.*s", c, int(cluster.size()), cluster.data()));
                value = args[++i];
            }
            if (auto s = f->set(value); !s) return fail(s.error());
            break;
        }
    }
    return p;
}

}  // namespace

// The lambdas of help hold root by reference, so root must outlive them and stay in place.
// Appending can reallocate root.children and invalidate pointers into it: call this before taking
// any, and once per tree, as a second call appends the commands again.
void addBuiltins(Command& root) {
    Command help{"help [command]", "Help about any command", ArgRule::any()};
    help.longHelp = "Help provides help for any command in the application.\nSimply type " + root.name() +
                    " help [path to command] for full details.";
    help.run = [&root](Invocation& r) -> Outcome {
        Path path{&root};
        for (const auto& word : r.args) {
            const Command* next = path.back()->child(word);
            if (next == nullptr) {
                r.io.out << "Unknown help topic [`" << word << "`]\n" << helpText({&root});
                return {};
            }
            path.push_back(next);
        }
        r.io.out << helpText(path);
        return {};
    };
    // Names the commands below those typed, as help takes them.
    help.completeArgs = [&root](Invocation&, const std::vector<std::string>& typed) {
        const Command* at = &root;
        for (const auto& word : typed)
            if (at = at->child(word); at == nullptr) return std::vector<Candidate>{};
        std::vector<Candidate> names;
        for (const Command& c : at->children)
            if (!c.hidden) names.push_back({c.name(), c.shortHelp});
        return names;
    };
    root.children.push_back(completionCmd(root));
    root.children.push_back(std::move(help));
    root.children.push_back(completeCmd(root));
}

// Flags typed before a sub-command are kept for the command finally reached, so "--json whoami" is
// read like "whoami --json".
Outcome execute(Command& root, Invocation run) {
    addBuiltins(root);
    const std::vector<std::string> args = std::move(run.args);
    Io& io = run.io;
    std::vector<Command*> path{&root};
    std::vector<std::string> rest;
    bool descending = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        Command& cmd = *path.back();
        if (arg == "--") descending = false;
        if (!descending || looksLikeFlag(arg)) {
            rest.push_back(arg);
            // The value travels with its flag, so that it is not mistaken for the name of a child
            // command. If it is missing, parseFlags reports that.
            if (descending && consumesNext(cmd, arg) && i + 1 < args.size()) rest.push_back(args[++i]);
            continue;
        }
        if (cmd.children.empty()) {
            descending = false;
            rest.push_back(arg);
            continue;
        }
        if (Command* next = cmd.child(arg)) {
            path.push_back(next);
            // Such a command gets everything after its name untouched, flags and "--" included,
            // and skips the parsing, help and argument checks below.
            if (next->rawArgs) {
                run.args.assign(args.begin() + static_cast<long>(i) + 1, args.end());
                return next->run(run);
            }
            continue;
        }
        // Only at the root is an unknown word an error here; further down it becomes a positional
        // of the group.
        if (path.size() == 1) return fail(unknownCommand(root, arg));
        descending = false;
        rest.push_back(arg);
    }

    Command& cmd = *path.back();
    Path constPath(path.begin(), path.end());
    auto parsed = parseFlags(cmd, path.size() == 1, rest);
    if (!parsed) return fail(parsed.error());
    if (parsed->version && !parsed->help) {
        io.out << root.name() << " version " << version << "\n";
        return {};
    }
    // A group without a run function shows its help, also for a word it doesn't know.
    if (parsed->help || !cmd.run) {
        io.out << helpText(constPath);
        return {};
    }
    // Checked after help, so asking for help works even with a wrong number of arguments.
    if (auto s = cmd.args.check(parsed->positionals, commandPath(constPath)); !s) return s;
    run.args = std::move(parsed->positionals);
    return cmd.run(run);
}

}  // namespace brontavel
