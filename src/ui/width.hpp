#pragma once
// How many terminal cells a text takes.
#include <cstddef>
#include <string>
#include <string_view>

namespace brontavel {

// Cells a terminal gives the text: escape sequences (colour) and control characters take none,
// East Asian wide characters two, combining marks none; a byte that is not UTF-8 counts as one.
size_t displayWidth(std::string_view text);
// text cut to at most width cells, ending in "…" when cut; colour still open at the cut is closed.
std::string cutToWidth(std::string_view text, size_t width);

}  // namespace brontavel
