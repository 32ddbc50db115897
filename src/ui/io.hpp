#pragma once
// The standard streams a command reads and writes, injected so commands run in tests too.
#include <iostream>
#include <string>

namespace brontavel {

struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inTerminal = false;
    bool errTerminal = false;
    bool outTerminal = false;

    // Someone can answer a question: standard input and standard error are consoles.
    bool interactive() const { return inTerminal && errTerminal; }
};

// Reads up to and including the first line feed, or to the end of input; false when nothing was read.
bool readLine(std::istream& in, std::string& line);
// Asks on standard error and returns the trimmed answer, or the default for an empty one.
std::string ask(Io& io, std::string_view prompt, std::string_view defaultAnswer);

}  // namespace brontavel
