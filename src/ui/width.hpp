#pragma once
// How many terminal cells a text takes.
#include <cstddef>
#include <string_view>

namespace brontavel {

// Cells a terminal gives the text: escape sequences (colour) and control characters take none,
// East Asian wide characters two, combining marks none; a byte that is not UTF-8 counts as one.
size_t displayWidth(std::string_view text);

}  // namespace brontavel
