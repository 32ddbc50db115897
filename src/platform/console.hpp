#pragma once
// The terminal (console) on the standard streams: text written to it, its width, lines typed at it.
#include <optional>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"

namespace brontavel {

enum class StdStream { out, err };

// Writes to standard output or error: a console shows the UTF-8 text as text (on Windows through
// the console's wide-text call), a pipe or file gets the bytes unchanged. False when the write fails.
bool writeStd(StdStream stream, std::string_view bytes);
// From now on a write that would wait for a reader of a full pipe fails instead: a cancelled run
// must end even when nobody reads its output.
void endBlockedWrites();

// The stream shows on a terminal that acts on escape sequences (colour, going back to a line's
// start and erasing it); on Windows, a console whose virtual-terminal processing is on.
bool showsSequences(StdStream stream);

// The width in columns of the terminal the stream shows on; 0 when it isn't one or doesn't say.
int terminalColumns(StdStream stream);

// Reads one line typed at the terminal on standard input, without its line end; nothing at the end
// of input. With echo off the characters typed are not shown. A cancelled ctx ends it at once.
Result<std::optional<std::string>> readTypedLine(const Context& ctx, bool echo);

}  // namespace brontavel
