// Build-time tool: writes the manual pages and the shell completion files from the command tree
// into a folder (man1/, completions/), so what gets installed says what the program says.
#include <filesystem>
#include <iostream>
#include <sstream>

#include "base/context.hpp"
#include "cli/manpage.hpp"
#include "platform/files.hpp"
#include "tree.hpp"

namespace fs = std::filesystem;
using namespace brontavel;

namespace {

constexpr auto fileMode =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
constexpr auto dirMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                         fs::perms::others_exec;

Outcome write(const fs::path& file, const std::string& text) {
    if (auto made = makeDirs(file.parent_path(), dirMode); !made) return made;
    return writeFileAtomic(file, text, fileMode);
}

// What "brontavel completion SHELL" prints.
Result<std::string> completionScript(const std::string& shell) {
    Command root = rootCmd();
    Context ctx;
    std::istringstream in;
    std::ostringstream out, err;
    Io io{in, out, err};
    if (auto s = execute(root, {ctx, io, {"completion", shell}, nullptr}); !s) return fail(s.error());
    return out.str();
}

Outcome generate(const fs::path& dest) {
    for (const ManPage& page : manPages(rootCmd()))
        if (auto s = write(dest / "man1" / (page.name + ".1"), page.text); !s) return s;
    // Each under the name its shell looks for.
    for (auto [shell, file] : {std::pair{"bash", "brontavel"}, {"zsh", "_brontavel"}, {"fish", "brontavel.fish"}}) {
        auto script = completionScript(shell);
        if (!script) return fail(script.error());
        if (auto s = write(dest / "completions" / file, *script); !s) return s;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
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
