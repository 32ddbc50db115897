/*
 * Builds help text from the command tree. A command is given as the path of pointers from the root
 * down to it, because its usage line needs the names above it and only the root, a path of one,
 * has --version. The lists of visible sub-commands and shown flags are made here once, sorted by
 * name, and the man pages use the same ones.
 */
#include "cli/help.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace brontavel {

std::string commandPath(const std::vector<const Command*>& path) {
    std::string out;
    for (const Command* c : path) out += (out.empty() ? "" : " ") + c->name();
    return out;
}

std::vector<const Command*> visibleChildren(const Command& cmd) {
    std::vector<const Command*> out;
    for (const Command& c : cmd.children)
        if (!c.hidden) out.push_back(&c);
    // Sorts pointers, so the tree keeps its own order. They point into cmd.children and hold only
    // while that vector is unchanged.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->name() < b->name(); });
    return out;
}

std::vector<Flag> shownFlags(const Command& cmd, bool isRoot) {
    std::vector<Flag> flags = cmd.flags;
    // With no value given, the variant holds its first type, a null bool pointer: type() says
    // boolean, but set() must not be called on this entry.
    flags.push_back(Flag{.name = "help", .shorthand = 'h', .help = "help for " + cmd.name()});
    if (isRoot) flags.push_back(Flag{.name = "version", .shorthand = 'v', .help = "version for " + cmd.name()});
    std::sort(flags.begin(), flags.end(), [](const Flag& a, const Flag& b) { return a.name < b.name; });
    return flags;
}

namespace {

// Two columns, the second starting 3 spaces after the widest first cell.
std::string columns(const std::vector<std::pair<std::string, std::string>>& rows, size_t minWidth = 0) {
    size_t width = minWidth;
    // Counts code points, not bytes, so a cell with accented letters still lines up. As width is
    // the largest count, the padding below can't go negative: "env" in a width of 8 gets 8 - 3 + 3
    // = 8 spaces.
    for (const auto& [left, right] : rows) width = std::max(width, codePoints(left));
    std::string out;
    for (const auto& [left, right] : rows)
        out += "  " + left + std::string(width - codePoints(left) + 3, ' ') + right + "\n";
    return out;
}

std::string flagLines(const Command& cmd, bool isRoot) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Flag& f : shownFlags(cmd, isRoot)) {
        // Four spaces stand in for "-m, ", so the long names start in one column.
        std::string left = f.shorthand ? std::string("-") + f.shorthand + ", --" + f.name : "    --" + f.name;
        if (f.type() == FlagType::text) left += " string";
        if (f.type() == FlagType::duration) left += " duration";
        std::string right = f.help;
        if (!f.defaultText.empty()) right += " (default " + f.defaultText + ")";
        rows.emplace_back(left, right);
    }
    return columns(rows);
}

}  // namespace

std::string helpText(const std::vector<const Command*>& path) {
    // path must hold at least one command, here and for the end() - 1 below.
    const Command& cmd = *path.back();
    std::string full = commandPath(path);
    std::string prefix = commandPath({path.begin(), path.end() - 1});
    // The names above come from the path, the last part from use with its arguments: "brontavel"
    // and "deploy [project]" give "brontavel deploy [project]".
    std::string usePath = (prefix.empty() ? "" : prefix + " ") + cmd.use;
    auto children = visibleChildren(cmd);

    std::string out = (cmd.longHelp.empty() ? cmd.shortHelp : cmd.longHelp) + "\n\nUsage:\n";
    if (cmd.run) out += "  " + usePath + " [flags]\n";
    if (!children.empty()) out += "  " + full + " [command]\n";
    if (!cmd.aliases.empty()) {
        std::string names = cmd.name();
        for (const auto& a : cmd.aliases) names += ", " + a;
        out += "\nAliases:\n  " + names + "\n";
    }
    if (!cmd.example.empty()) out += "\nExamples:\n" + cmd.example + "\n";
    if (!children.empty()) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const Command* c : children) rows.emplace_back(c->name(), c->shortHelp);
        out += "\nAvailable Commands:\n" + columns(rows, 8);
    }
    out += "\nFlags:\n" + flagLines(cmd, path.size() == 1);
    if (!children.empty()) out += "\nUse \"" + full + " [command] --help\" for more information about a command.\n";
    return out;
}

}  // namespace brontavel
