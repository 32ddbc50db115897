/*
 * Writes the command tree as man pages in roff, one for each command that isn't hidden. collect
 * walks the tree from the root, keeping the current path in one shared vector, and page turns that
 * path into a full page with the caller's closing sections near its end. Text from the tree goes
 * through roff before it is joined to markup, since escaping afterwards would spoil the markup
 * itself. Page names come from pageName throughout, so the references between pages match the
 * names the pages are returned under.
 */
#include "cli/manpage.hpp"

#include <cctype>
#include <ranges>

#include "base/text.hpp"
#include "base/version.hpp"
#include "cli/help.hpp"

namespace brontavel {

namespace {

using Path = std::vector<const Command*>;

// Text for roff: backslashes and hyphens escaped, and no line taken for a request.
std::string roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // A dot or quote that opens a line would make roff read it as a request; "\&" prints
        // nothing but keeps it from coming first.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        lineStart = c == '\n';
    }
    return out;
}

std::string pageName(const Path& path) {
    std::string name = commandPath(path);
    for (char& c : name)
        if (c == ' ') c = '-';
    return name;
}

// man indents a literal line 9 columns: longer ones would run past 80.
constexpr size_t literalWidth = 71;

// A command to type, as a literal line; one too wide for the page gets the note aligned after it
// ("# comment", "(why)") on a line of its own above it.
std::string literalLine(std::string_view line) {
    // Expects a line without leading spaces: an indent of three or more would be taken for the gap
    // before the note.
    size_t note = line.find("   ");
    if (codePoints(line) <= literalWidth || note == std::string_view::npos) return roff(line) + "\n";
    return roff(trimSpace(line.substr(note))) + "\n" + roff(trimSpace(line.substr(0, note))) + "\n";
}

// Help text as paragraphs: lines of one paragraph are filled, indented lines (commands to type) kept.
std::string paragraphs(std::string_view text) {
    std::string out;
    bool literal = false;
    bool paragraphOpen = false;
    for (auto part : std::views::split(text, '\n')) {
        std::string_view line(part.begin(), part.end());
        bool indented = startsWith(line, " ");
        if (line.empty()) {
            if (literal) out += ".fi\n.RE\n";
            literal = paragraphOpen = false;
            continue;
        }
        // Indentation can change without an empty line between, so the literal block is opened or
        // closed here as well. "Run:" followed by "  brontavel deploy" gives .PP and the text,
        // then .RS and .nf before the command.
        if (indented != literal) {
            out += indented ? ".RS 2\n.nf\n" : ".fi\n.RE\n";
            literal = indented;
        }
        if (!indented && !paragraphOpen) {
            out += ".PP\n";
            paragraphOpen = true;
        }
        out += indented ? literalLine(trimSpace(line)) : roff(line) + "\n";
    }
    // A block still open at the end would carry its indent and unfilled lines into the next
    // section.
    if (literal) out += ".fi\n.RE\n";
    return out;
}

std::string flagEntry(const Flag& f) {
    // .TP takes the next line as the label and what follows as its text, so the names and the type
    // word stay on one line, with the help after the line break.
    std::string out = ".TP\n";
    if (f.shorthand) out += "\\fB\\-" + std::string(1, f.shorthand) + "\\fR, ";
    out += "\\fB\\-\\-" + roff(f.name) + "\\fR";
    if (f.type() == FlagType::text) out += " \\fIstring\\fR";
    if (f.type() == FlagType::duration) out += " \\fIduration\\fR";
    std::string help = f.help;
    if (!f.defaultText.empty()) help += " (default " + f.defaultText + ")";
    return out + "\n" + roff(help) + "\n";
}

std::string page(const Path& path, const std::vector<ManSection>& closing) {
    const Command& cmd = *path.back();
    std::string full = commandPath(path);
    std::string prefix = commandPath({path.begin(), path.end() - 1});
    std::string name = pageName(path);
    auto children = visibleChildren(cmd);
    std::string upper = name;
    // toupper is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    std::string out = ".TH \"" + upper + "\" \"1\" \"\" \"brontavel " + version + "\" \"brontavel manual\"\n";
    // Tools such as apropos read this line as a name, "\-" and a description, so it keeps that
    // form.
    out += ".SH NAME\n" + roff(name) + " \\- " + roff(cmd.shortHelp) + "\n";
    // .nf keeps the two forms of the synopsis on lines of their own.
    out += ".SH SYNOPSIS\n.nf\n";
    if (cmd.run) out += "\\fB" + roff(prefix.empty() ? "" : prefix + " ") + roff(cmd.use) + "\\fR [flags]\n";
    if (!children.empty()) out += "\\fB" + roff(full) + "\\fR [command]\n";
    out += ".fi\n";
    out += ".SH DESCRIPTION\n" + paragraphs(cmd.longHelp.empty() ? cmd.shortHelp : cmd.longHelp);
    if (!cmd.aliases.empty()) {
        std::string names = cmd.name();
        for (const auto& a : cmd.aliases) names += ", " + a;
        out += ".SH ALIASES\n" + roff(names) + "\n";
    }
    if (!children.empty()) {
        out += ".SH COMMANDS\n";
        for (const Command* c : children) out += ".TP\n\\fB" + roff(c->name()) + "\\fR\n" + roff(c->shortHelp) + "\n";
    }
    out += ".SH OPTIONS\n";
    for (const Flag& f : shownFlags(cmd, path.size() == 1)) out += flagEntry(f);
    if (!cmd.example.empty()) out += ".SH EXAMPLES\n" + paragraphs(cmd.example);
    for (const ManSection& section : closing) {
        out += ".SH " + roff(section.title) + "\n";
        for (const auto& [term, text] : section.entries) out += ".TP\n\\fB" + roff(term) + "\\fR\n" + roff(text) + "\n";
    }

    std::vector<std::string> related;
    // The parent comes first, then the sub-commands by name; the root has no parent to list.
    if (path.size() > 1) related.push_back(pageName({path.begin(), path.end() - 1}));
    for (const Command* c : children) {
        // A copy, so the path collect is walking stays as it is.
        Path below = path;
        below.push_back(c);
        related.push_back(pageName(below));
    }
    if (!related.empty()) {
        out += ".SH SEE ALSO\n";
        for (size_t i = 0; i < related.size(); ++i)
            out += "\\fB" + roff(related[i]) + "\\fR(1)" + (i + 1 < related.size() ? ",\n" : "\n");
    }
    return out;
}

void collect(Path& path, const std::vector<ManSection>& closing, std::vector<ManPage>& pages) {
    // A command's page comes before those of its sub-commands. Each push below is undone after the
    // call, so path again ends at this command for the next child. A hidden command is skipped
    // with everything under it.
    pages.push_back({pageName(path), page(path, closing)});
    for (const Command* c : visibleChildren(*path.back())) {
        path.push_back(c);
        collect(path, closing, pages);
        path.pop_back();
    }
}

}  // namespace

std::vector<ManPage> manPages(const Command& root, const std::vector<ManSection>& closing) {
    std::vector<ManPage> pages;
    Path path{&root};
    collect(path, closing, pages);
    return pages;
}

}  // namespace brontavel
