#pragma once
// UTF-8 (the program's text) to UTF-16 (the Windows API's) and back.
#include <string>
#include <string_view>

namespace brontavel {

// Invalid UTF-8 becomes U+FFFD rather than failing: names and texts pass through, never stop a run.
std::wstring widen(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

}  // namespace brontavel
