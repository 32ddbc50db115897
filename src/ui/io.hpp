#pragma once
// The standard streams a command reads and writes, injected so commands run in tests too.
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"

namespace brontavel {

// Reads a line typed at the terminal (without its line end; nothing at the end of input), shown as
// typed or hidden, and ends at once when the context is cancelled.
using TypedLineReader = std::function<Result<std::optional<std::string>>(const Context&, bool echo)>;

struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inTerminal = false;
    bool errTerminal = false;
    bool outTerminal = false;
    // The width of the terminal on standard error when it can redraw a line in place; 0 when it can't.
    int errColumns = 0;
    // The width of the terminal on standard output; 0 when it isn't one.
    int outColumns = 0;
    // Reads standard input while it is a terminal; without one, prompts read `in`.
    TypedLineReader typedLine;

    // Someone can answer a question: standard input and standard error are consoles.
    bool interactive() const { return inTerminal && errTerminal; }
};

// A CI job, by the convention CI systems follow: the CI variable holds anything but "false" or "0".
// Nothing may wait for an answer there, so its streams never count as terminals.
bool isCiJob(std::string_view ciVariable);
// Reads up to and including the first line feed, or to the end of input; false when nothing was read.
bool readLine(std::istream& in, std::string& line);
// Text as Windows tools also write it, as UTF-8: a leading UTF-8 byte order mark is dropped, and
// UTF-16 that starts with its mark is decoded. UTF-16 that doesn't decode is an error.
Result<std::string> decodeInputText(std::string_view bytes);
// The next line of in (as readLine) decoded as decodeInputText does; nothing at the end of input.
Result<std::optional<std::string>> readTextLine(std::istream& in);
// The answer to a prompt, without its line end: typed at the terminal (hidden when secret) or a line
// of standard input (readTextLine); nothing at the end of input. Fails when the context is cancelled
// or the piped text doesn't decode.
Result<std::optional<std::string>> readAnswer(const Context& ctx, Io& io, bool secret = false);
// Asks on standard error and returns the trimmed answer, or the default for an empty one.
Result<std::string> ask(const Context& ctx, Io& io, std::string_view prompt, std::string_view defaultAnswer);

// Flushes out; a write that failed (a full disk, a closed pipe) is the result.
Outcome flushOutput(std::ostream& out);

}  // namespace brontavel
