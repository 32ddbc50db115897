#pragma once
// The standard streams a command reads and writes, injected so commands run in tests too.
#include <iostream>
#include <string>
#include <string_view>

namespace brontavel {

struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inTerminal = false;
    bool errTerminal = false;

    // Someone can answer a question: standard input and standard error are consoles.
    bool interactive() const { return inTerminal && errTerminal; }
};

// A CI job, by the convention CI systems follow: the CI variable holds anything but "false" or "0".
// Nothing may wait for an answer there, so its streams never count as terminals.
bool isCiJob(std::string_view ciVariable);
// Reads up to and including the first line feed, or to the end of input; false when nothing was read.
bool readLine(std::istream& in, std::string& line);
// Asks on standard error and returns the trimmed answer, or the default for an empty one.
std::string ask(Io& io, std::string_view prompt, std::string_view defaultAnswer);

}  // namespace brontavel
