#pragma once
// The Windows console side's pure piece, apart for its tests.
#include <cstddef>
#include <string_view>

namespace brontavel {

// How many of text's UTF-16 units one console write takes, at most limit, never ending between
// the two halves of a surrogate pair.
size_t consoleChunk(std::wstring_view text, size_t limit);

}  // namespace brontavel
