#pragma once
// Files the program owns: the settings file, links, written variables.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace brontavel {

// A path from UTF-8 text. Use it rather than path(std::string), which on Windows reads the text in
// the ANSI code page.
inline std::filesystem::path utf8Path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
// A path as UTF-8 text, the way back from utf8Path.
inline std::string pathText(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The user's configuration folder ($XDG_CONFIG_HOME, else $HOME/.config on Linux; %AppData% on Windows).
Result<std::filesystem::path> configDir();
// The working folder as the user reached it ($PWD when it names it), without resolving links.
Result<std::filesystem::path> currentDir();
// path with every symbolic link (and on Windows every junction) on the way resolved; nothing when it
// can't be (a path that is not there).
std::optional<std::filesystem::path> realPath(const std::filesystem::path& path);
// Where temporary files go ($TMPDIR, else /tmp; on Windows what GetTempPath answers).
std::filesystem::path tempDir();

// Our own files are small: a bigger one is refused rather than read.
inline constexpr int64_t ownFileLimit = 1 << 20;

// Reads a regular file of at most ownFileLimit bytes, following links. Anything else (a folder, a
// device, a FIFO, which is never waited on) is an error that says what the path is.
Result<std::string> readFile(const std::filesystem::path& path);
// Creates dir and its missing parents with the given mode. Windows has no modes: one that leaves out
// the group and others gives an access list for this user alone, and other modes the folder's defaults.
Outcome makeDirs(const std::filesystem::path& dir, std::filesystem::perms mode);
// Creates dir and its missing parents for this user alone; an existing dir is made so too.
Outcome makePrivateDir(const std::filesystem::path& dir);
// Replaces path with content through a temporary file in the same folder and a rename, so a
// failure never leaves a half-written file. A symbolic link is written through: its target is
// replaced and the link stays. A new file gets the given mode (on Windows as makeDirs says); an
// existing one keeps its own where that gives no more access. Only a regular file is replaced.
Outcome writeFileAtomic(const std::filesystem::path& path, std::string_view content, std::filesystem::perms mode);
// Writes content to the device or FIFO that path names (following links), such as /dev/stdout or
// the pipe of a shell's >(...): there is no file to replace, so it is written to straight. Fails
// when path names a file or a folder.
Outcome writeToStream(const std::filesystem::path& path, std::string_view content);
// Deletes path; a file that is not there is no error.
Outcome removeFile(const std::filesystem::path& path);

}  // namespace brontavel
