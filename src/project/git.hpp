#pragma once
// Everything the program asks git. A failure (no git, not a working copy, non-zero exit)
// means no answer, and callers go on without git.
#include <optional>
#include <string>
#include <vector>

namespace brontavel {

// Runs git with args in dir (empty: the current folder) and returns its output, trimmed.
std::optional<std::string> git(const std::string& dir, const std::vector<std::string>& args);

namespace gitQuery {
std::optional<std::string> originUrl();
std::optional<std::string> topLevel();
// Tracked and untracked, not ignored, files of dir, relative to it.
std::optional<std::vector<std::string>> listFiles(const std::string& dir);
// Untracked files of dir that git ignores, relative to it.
std::optional<std::vector<std::string>> ignoredFiles(const std::string& dir);
std::optional<std::string> headCommit(const std::string& dir);
std::optional<std::string> branch(const std::string& dir);
std::optional<std::string> lastSubject(const std::string& dir);
std::optional<bool> hasChanges(const std::string& dir);
}  // namespace gitQuery

}  // namespace brontavel
