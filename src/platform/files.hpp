#pragma once
// Files the program owns: the settings file, links, written variables.
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace brontavel {

// The user's configuration folder ($XDG_CONFIG_HOME, else $HOME/.config on Linux).
Result<std::filesystem::path> configDir();
// The working folder as the user reached it ($PWD when it names it), without resolving links.
Result<std::filesystem::path> currentDir();
// Where temporary files go ($TMPDIR, else /tmp).
std::filesystem::path tempDir();

std::optional<std::string> readFile(const std::filesystem::path& path);
// Creates dir and its missing parents with the given mode.
Outcome makeDirs(const std::filesystem::path& dir, std::filesystem::perms mode);
// Replaces path with content through a temporary file in the same folder and a rename,
// so a failure never leaves a half-written file. The file gets the given mode.
Outcome writeFileAtomic(const std::filesystem::path& path, std::string_view content, std::filesystem::perms mode);
// Deletes path; a file that is not there is no error.
Outcome removeFile(const std::filesystem::path& path);

}  // namespace brontavel
