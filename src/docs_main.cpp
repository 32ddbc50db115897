// Build-time tool: writes the manual pages and the shell completion files from the command tree
// into a folder (man1/, completions/), so what gets installed says what the program says.
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#include "base/context.hpp"
#include "cli/manpage.hpp"
#include "platform/files.hpp"
#include "tree.hpp"

namespace fs = std::filesystem;
using namespace brontavel;

namespace {

// These bits add up to 0644: the owner may write, all others just read.
constexpr auto fileMode =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
// The same idea for folders, 0755: the execute bits are what lets other users enter them and reach
// the pages.
constexpr auto dirMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                         fs::perms::others_exec;

// Makes the parent folder before each file, so generate needs no setup step and dest may start out
// empty. The folder has to come first, as the file is written inside it.
Outcome write(const fs::path& file, const std::string& text) {
    if (auto made = makeDirs(file.parent_path(), dirMode); !made) return made;
    return writeFileAtomic(file, text, fileMode);
}

// What "brontavel completion SHELL" prints.
Result<std::string> completionScript(const std::string& shell) {
    // Runs the real command in this process, with string streams in place of the terminal, so the
    // installed script can't drift from what users would get by running it. Input is empty, and
    // text the command writes to err is dropped; a failure comes back through the Outcome.
    Command root = rootCmd();
    Context ctx;
    std::istringstream in;
    std::ostringstream out, err;
    Io io{in, out, err};
    if (auto s = execute(root, {ctx, io, {"completion", shell}, nullptr}); !s) return fail(s.error());
    return out.str();
}

// What every page ends with: the environment the program reads, the files it keeps, its exit codes.
const std::vector<ManSection> closingSections = {
    {"EXIT STATUS",
     {{"0", "Success."},
      {"1", "An error, described in one line on standard error."},
      {"129", "Stopped by SIGHUP (the terminal closed)."},
      {"130", "Interrupted by Ctrl+C."},
      {"143", "Stopped by SIGTERM."}}},
    {"ENVIRONMENT",
     {{"BRONTAVEL_TOKEN", "An access token to use instead of the one login saved, as in CI. Empty counts as unset."},
      {"BRONTAVEL_API", "The service's address, https://brontavel.app by default. Empty counts as unset."},
      {"HTTPS_PROXY, HTTP_PROXY, NO_PROXY", "The proxy every request goes through, and the hosts reached without it."},
      {"SSL_CERT_FILE, SSL_CERT_DIR", "Certificates to trust besides the system's."},
      {"NO_COLOR", "Set and not empty: no colour."},
      {"FORCE_COLOR, CLICOLOR_FORCE",
       "Set to anything but empty, \"0\" or \"false\": colour also where it would be off, unless NO_COLOR is set."},
      {"TERM", "\"dumb\" or empty: no colour and no progress bar."},
      {"CI", "Set to anything but \"false\" or \"0\": no questions and no progress bar, as in a CI job."},
      {"BROWSER", "The program that opens addresses, instead of xdg-open."},
      {"XDG_CONFIG_HOME", "The folder that holds the settings, ~/.config when unset."}}},
    {"FILES",
     {{"$XDG_CONFIG_HOME/brontavel-cli/auth.json",
       "The settings: the service's address, and the access token when no credential store keeps it."},
      {".brontavel/", "In a deployed folder: the link to its project."},
      {".env.local", "The variables env pull writes, unless told another file."}}},
};

// Stops at the first failure and leaves the files written before it in place, so a folder is
// complete only when this succeeds. Pages come first, then the completion scripts.
Outcome generate(const fs::path& dest) {
    Command root = rootCmd();
    addBuiltins(root);  // the root page lists help and completion too
    for (const ManPage& page : manPages(root, closingSections))
        if (auto s = write(dest / "man1" / (page.name + ".1"), page.text); !s) return s;
    // Each under the name its shell looks for.
    for (auto [shell, file] : {std::pair{"bash", "brontavel"}, {"zsh", "_brontavel"}, {"fish", "brontavel.fish"}}) {
        // The first of the pair is the argument given to the command, the second the file name:
        // "zsh" ends up in completions/_brontavel.
        auto script = completionScript(shell);
        // Tested before anything is written, so a failed script leaves no empty completion file.
        if (!script) return fail(script.error());
        if (auto s = write(dest / "completions" / file, *script); !s) return s;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // argc counts the program's own name, so 2 means exactly one argument. Wrong usage exits with
    // 2 and a failed run with 1, which lets a build script tell them apart.
    if (argc != 2) {
        std::cerr << "usage: brontavel-docs FOLDER\n";
        return 2;
    }
    if (auto s = generate(argv[1]); !s) {
        std::cerr << "brontavel-docs: " << s.error().text << "\n";
        return 1;
    }
    return 0;
}
