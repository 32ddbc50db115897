/*
 * Holds what is written to std::cout and std::cerr in pending_ and passes it on in pieces that end
 * on whole characters and escape sequences. A flush, or reaching bufferLimit, sends the longest
 * complete start and leaves the rest for the bytes that follow. StandardOutput swaps these buffers
 * in and puts the previous ones back; a tail still incomplete then goes out from the StdStreamBuf
 * destructor.
 */
#include "ui/output.hpp"

#include <iostream>

#include "platform/system.hpp"
#include "ui/color.hpp"

namespace brontavel {

namespace {
constexpr size_t bufferLimit = 64 * 1024;
}

size_t completeLength(std::string_view text) {
    size_t end = text.size();
    // An escape sequence without its final letter yet. Sequences are short: only the tail is searched.
    constexpr size_t longestSequence = 64;
    size_t tail = end > longestSequence ? end - longestSequence : 0;
    if (size_t esc = text.substr(tail).rfind('\033'); esc != std::string_view::npos) {
        size_t final = text.find_first_not_of("[0123456789;", tail + esc + 1);
        // Only parameter characters follow the ESC, so its final letter is still to come: "ab" ESC
        // "[3" gives 2.
        if (final == std::string_view::npos) end = tail + esc;
    }
    // A UTF-8 character whose lead byte is among the last three.
    for (size_t back = 1; back <= 3 && back <= end; ++back) {
        auto byte = static_cast<unsigned char>(text[end - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        // A lone 0xC3 announces two bytes but has one, so it is held back; with its second byte,
        // back is 2 and end stands.
        size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? end - back : end;
    }
    return end;
}

StdStreamBuf::int_type StdStreamBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize StdStreamBuf::xsputn(const char* s, std::streamsize n) {
    pending_.append(s, static_cast<size_t>(n));
    if (pending_.size() >= bufferLimit && !writeOut(completeLength(pending_))) return 0;
    return n;
}

int StdStreamBuf::sync() { return writeOut(completeLength(pending_)) ? 0 : -1; }

bool StdStreamBuf::writeOut(size_t length) {
    if (length == 0) return true;
    std::string_view text(pending_.data(), length);
    bool written = dropColor_ ? writeStd(stream_, withoutColor(text)) : writeStd(stream_, text);
    // Dropped even after a failed write, so the text isn't sent twice and pending_ can't pile up.
    pending_.erase(0, length);
    return written;
}

int redrawColumns() {
    if (dumbTerminal() || !showsSequences(StdStream::err)) return 0;
    int columns = terminalColumns(StdStream::err);
    return columns > 0 ? columns : 80;
}

StandardOutput::StandardOutput() : StandardOutput(decideColor(StdStream::out), decideColor(StdStream::err)) {}

StandardOutput::StandardOutput(bool colorOut, bool colorErr)
    : out_(StdStream::out, colorErr && !colorOut), err_(StdStream::err, colorOut && !colorErr) {
    setColorOn(colorOut || colorErr);
    previousOut_ = std::cout.rdbuf(&out_);
    previousErr_ = std::cerr.rdbuf(&err_);
}

StandardOutput::~StandardOutput() {
    std::cout.flush();
    std::cerr.flush();
    // Restored before out_ and err_ are destroyed, which happens after this body.
    std::cout.rdbuf(previousOut_);
    std::cerr.rdbuf(previousErr_);
}

}  // namespace brontavel
