/*
 * Checks the manual pages, in roff markup, that are generated from a command tree. The tree helper
 * builds a small tree by hand, manPages turns it into one page per visible command, and the tests
 * compare a whole page or look for fragments. The tests pick pages by position, so they depend on
 * the order checked first: tool, tool-deploy, tool-env, tool-env-add.
 */
#include <gtest/gtest.h>

#include "cli/manpage.hpp"

namespace brontavel {

namespace {

Command tree() {
    Command root{"tool", "A tool"};
    // The pair serves as the options: a flag bound to its string takes a value, shown as "string"
    // on the page, and one bound to its bool takes none.
    auto o = std::make_shared<std::pair<std::string, bool>>();
    Command deploy{"deploy [project]", "Deploy -now", ArgRule::atMost(1)};
    // Holds the cases that need care in roff: an empty line that separates paragraphs, a line
    // starting with a dot, which roff would read as a request, an indented line to be kept as it
    // is, and a backslash.
    deploy.longHelp = "Uploads the files\nand deploys them.\n\n.gitignore is read:\n  tool deploy --new x\\y";
    deploy.example = "  tool deploy\n  tool deploy --preview";
    deploy.aliases = {"ship"};
    deploy.flag(o, &std::pair<std::string, bool>::first, "new", 'n', "create a project");
    deploy.flags.back().defaultText = "none";
    deploy.flag(o, &std::pair<std::string, bool>::second, "preview", 0, "a preview address");
    deploy.run = [](Invocation&) -> Outcome { return {}; };
    Command env{"env", "Variables"};
    Command add{"add KEY", "Add one", ArgRule::exactly(1)};
    add.run = [](Invocation&) -> Outcome { return {}; };
    Command hidden{"secret", "Hidden"};
    hidden.hidden = true;
    env.children = {std::move(add)};
    // env is added before deploy, yet deploy comes first in the pages and lists, which shows that
    // they are sorted by name.
    root.children = {std::move(env), std::move(deploy), std::move(hidden)};
    return root;
}

}  // namespace

TEST(ManPage, OnePagePerVisibleCommandNamedByItsPath) {
    Command root = tree();
    std::vector<std::string> names;
    for (const ManPage& p : manPages(root)) names.push_back(p.name);
    // A parent comes before its children, and the hidden command gets no page.
    EXPECT_EQ(names, (std::vector<std::string>{"tool", "tool-deploy", "tool-env", "tool-env-add"}));
}

TEST(ManPage, SaysWhatHelpSays) {
    Command root = tree();
    auto pages = manPages(root);
    // Hyphens in running text become \- so that they print as plain minus signs, a backslash
    // becomes \e, and \& shields the leading dot. The aliases start with the command's own name.
    EXPECT_EQ(pages[1].text,
              ".TH \"TOOL-DEPLOY\" \"1\" \"\" \"brontavel 0.4.0\" \"brontavel manual\"\n"
              ".SH NAME\ntool\\-deploy \\- Deploy \\-now\n"
              ".SH SYNOPSIS\n.nf\n\\fBtool deploy [project]\\fR [flags]\n.fi\n"
              ".SH DESCRIPTION\n.PP\nUploads the files\nand deploys them.\n"
              ".PP\n\\&.gitignore is read:\n.RS 2\n.nf\ntool deploy \\-\\-new x\\ey\n.fi\n.RE\n"
              ".SH ALIASES\ndeploy, ship\n"
              ".SH OPTIONS\n"
              ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nhelp for deploy\n"
              ".TP\n\\fB\\-n\\fR, \\fB\\-\\-new\\fR \\fIstring\\fR\ncreate a project (default none)\n"
              ".TP\n\\fB\\-\\-preview\\fR\na preview address\n"
              ".SH EXAMPLES\n.RS 2\n.nf\ntool deploy\ntool deploy \\-\\-preview\n.fi\n.RE\n"
              ".SH SEE ALSO\n\\fBtool\\fR(1)\n");
}

TEST(ManPage, GroupsListTheirCommandsAndTheRootItsVersionFlag) {
    Command root = tree();
    auto pages = manPages(root);
    const std::string& top = pages[0].text;
    EXPECT_NE(top.find(".SH SYNOPSIS\n.nf\n\\fBtool\\fR [command]\n.fi\n"), std::string::npos) << top;
    EXPECT_NE(top.find(".SH COMMANDS\n.TP\n\\fBdeploy\\fR\nDeploy \\-now\n.TP\n\\fBenv\\fR\nVariables\n"),
              std::string::npos);
    EXPECT_NE(top.find("\\fB\\-v\\fR, \\fB\\-\\-version\\fR\nversion for tool\n"), std::string::npos);
    // A hidden command is left out of its parent's page as well, not only denied a page of its
    // own.
    EXPECT_EQ(top.find("secret"), std::string::npos);
    EXPECT_NE(top.find(".SH SEE ALSO\n\\fBtool\\-deploy\\fR(1),\n\\fBtool\\-env\\fR(1)\n"), std::string::npos);
    // Page 3 is tool-env-add: the version flag belongs to the root alone.
    EXPECT_EQ(pages[3].text.find("\\-\\-version"), std::string::npos);
}

TEST(ManPage, ClosingSectionsComeOnEveryPageBeforeSeeAlso) {
    Command root = tree();
    // Each section is a title with pairs of term and text. The text is escaped like any other, so
    // "No -colour." comes out with \- in it.
    std::vector<ManSection> closing = {{"EXIT STATUS", {{"0", "Success."}, {"130", "Interrupted."}}},
                                       {"ENVIRONMENT", {{"NO_COLOR", "No -colour."}}}};
    for (const ManPage& p : manPages(root, closing)) {
        // Searching for both sections as one string also checks that they follow each other
        // directly, in the order given.
        size_t at = p.text.find(
            ".SH EXIT STATUS\n.TP\n\\fB0\\fR\nSuccess.\n.TP\n\\fB130\\fR\nInterrupted.\n"
            ".SH ENVIRONMENT\n.TP\n\\fBNO_COLOR\\fR\nNo \\-colour.\n");
        ASSERT_NE(at, std::string::npos) << p.name;
        EXPECT_LT(at, p.text.find(".SH SEE ALSO")) << p.name;
    }
}

TEST(ManPage, ALiteralLineTooWideHasItsCommentAbove) {
    Command root{"tool", "A tool"};
    // Literal lines aren't wrapped, so a wide one would run past the edge of the page. The second
    // line's comment therefore moves to a line of its own above the command, and the spaces before
    // it go. The first line fits and keeps its spacing.
    root.example =
        "  tool deploy                 # short enough\n  tool deploy --new my-site --preview --message "
        "x   # create the project my-site from this folder";
    std::string top = manPages(root)[0].text;
    EXPECT_NE(top.find(".SH EXAMPLES\n.RS 2\n.nf\ntool deploy                 # short enough\n"
                       "# create the project my\\-site from this folder\n"
                       "tool deploy \\-\\-new my\\-site \\-\\-preview \\-\\-message x\n.fi\n.RE\n"),
              std::string::npos)
        << top;
}

}  // namespace brontavel
