#pragma once
// Display texts shared by the commands.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/time.hpp"

namespace brontavel {

// "● Ready" and friends, coloured; an unknown word is shown as it is.
std::string statusText(std::string_view status);
// "just now", "5m ago", "30h ago", "3d ago", relative to now.
std::string ago(Time when, Time now);
std::string ago(Time when);
// One line of at most n code points, ending in "…" when cut.
std::string trunc(std::string_view text, size_t n);
// The first 7 bytes, as commit hashes are shown.
std::string shortRef(std::string_view text);
// "5.5 MB" or "12 KB" (never below 1 KB).
std::string mb(int64_t bytes);
// One drawing of a progress bar, "Uploading [███···] 42% 2.1 MB / 5.0 MB", fitted into columns
// with the last column left free, so the line never wraps: the bar shrinks, then the sizes go; empty
// when even that doesn't fit.
std::string progressLine(std::string_view label, int64_t done, int64_t total, int columns);
// "15:04:05" in the computer's time zone (TZ is honoured).
std::string localClock(Time t);

}  // namespace brontavel
