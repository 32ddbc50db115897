#pragma once
// Names of the temporary files that replace a file in place.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace brontavel {

// "name.tmp-<12 hex digits>.ext" for "name.ext" (".env.local" gives ".env.tmp-….local"), so the
// rules and ignore patterns that cover a file cover its temporary file too.
std::string tempNameFor(std::string_view target, uint64_t random);
// True when name is one that tempNameFor gives for target.
bool isTempNameFor(std::string_view name, std::string_view target);
// Deletes the temporary files for target in dir that a killed run left behind; one younger than a
// minute may be another run's, still being written, and stays.
void sweepTempFiles(const std::filesystem::path& dir, std::string_view target);

}  // namespace brontavel
