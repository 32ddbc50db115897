/*
 * Builds and recognises temporary names by splitting the target the same way both times, so the
 * sweep deletes only files whose names fit that target. The marker and digits go between stem and
 * extension.
 */
#include "platform/temp_name.hpp"

#include <chrono>
#include <system_error>

#include "platform/files.hpp"

namespace brontavel {

namespace {

constexpr std::string_view marker = ".tmp-";
constexpr size_t digits = 12;

// Splits "name.ext" before its last dot; a leading dot starts the name, not an extension.
std::pair<std::string_view, std::string_view> split(std::string_view target) {
    size_t dot = target.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {target, {}};
    return {target.substr(0, dot), target.substr(dot)};
}

}  // namespace

std::string tempNameFor(std::string_view target, uint64_t random) {
    static constexpr char hex[] = "0123456789abcdef";
    auto [stem, ext] = split(target);
    std::string name(stem);
    name += marker;
    // Lowest four bits first, so 0x1a2b gives "b2a100000000"; only the low 48 bits of random are
    // used.
    for (size_t i = 0; i < digits; ++i, random >>= 4) name += hex[random & 0xf];
    name += ext;
    return name;
}

bool isTempNameFor(std::string_view name, std::string_view target) {
    auto [stem, ext] = split(target);
    // For "a.txt" this is 1 + 5 + 12 + 4 = 22. The exact length keeps stem and extension from
    // overlapping in name.
    if (name.size() != stem.size() + marker.size() + digits + ext.size()) return false;
    if (!name.starts_with(stem) || !name.ends_with(ext)) return false;
    std::string_view middle = name.substr(stem.size(), marker.size() + digits);
    if (!middle.starts_with(marker)) return false;
    for (char c : middle.substr(marker.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void sweepTempFiles(const std::filesystem::path& dir, std::string_view target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto oldest = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isTempNameFor(pathText(it->path().filename()), target)) continue;
        // Kept apart from ec, so trouble with one file doesn't end the loop.
        std::error_code ignored;
        // is_regular_file follows links, so links are ruled out separately.
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored) &&
            fs::last_write_time(it->path(), ignored) < oldest)
            fs::remove(it->path(), ignored);
    }
}

}  // namespace brontavel
