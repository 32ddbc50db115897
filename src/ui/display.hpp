#pragma once
// Display texts shared by the commands.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/time.hpp"

namespace brontavel {

// Text from the service as written to a stream: terminalSafe when the stream is a terminal, so it
// can't set titles, write the clipboard or move the cursor; byte for byte to a file or pipe.
std::string shown(std::string_view text, bool terminal);
// A file name from the disk as one item of a listing, one line each: quoted as quote() writes it (as
// git quotes paths) when it holds a control character or anything not printable and goes to a
// terminal, or holds a line break anywhere; otherwise as it is, byte for byte.
std::string shownName(std::string_view name, bool terminal);
// The same for a log line, which keeps its colour on a terminal; appended to out, as log lines are
// gathered by the batch.
void appendShownLog(std::string& out, std::string_view line, bool terminal);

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

// dim(localClock(t)) for the lines of a log, made again only when the second changes.
class LogClock {
public:
    const std::string& at(Time t);

private:
    std::chrono::sys_seconds second_{std::chrono::seconds{-1}};
    std::string text_;
};

}  // namespace brontavel
