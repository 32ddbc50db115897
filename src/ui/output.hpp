#pragma once
// Standard output and error for the run: each decides its own colour, and a console shows the
// UTF-8 text as text while a pipe or file gets the bytes.
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/console.hpp"

namespace brontavel {

// The buffer of one standard stream. It hands the platform whole characters and, when the stream
// gets no colour while the other does, drops the colour sequences.
class StdStreamBuf : public std::streambuf {
public:
    StdStreamBuf(StdStream stream, bool dropColor) : stream_(stream), dropColor_(dropColor) {}
    ~StdStreamBuf() override { writeOut(pending_.size()); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool writeOut(size_t length);

    StdStream stream_;
    bool dropColor_;
    std::string pending_;
};

// The length of text's longest start that ends neither inside a UTF-8 character nor inside an
// escape sequence, so the rest can wait for the bytes that complete it.
size_t completeLength(std::string_view text);

// The width of the terminal on standard error (80 when it doesn't say) where a line can be redrawn
// in place; 0 where it can't, such as a file or TERM=dumb.
int redrawColumns();

// Puts StdStreamBuf under std::cout and std::cerr, with the colour decided per stream, until
// destroyed.
class StandardOutput {
public:
    StandardOutput();
    ~StandardOutput();
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

private:
    StandardOutput(bool colorOut, bool colorErr);

    StdStreamBuf out_, err_;
    std::streambuf* previousOut_;
    std::streambuf* previousErr_;
};

}  // namespace brontavel
