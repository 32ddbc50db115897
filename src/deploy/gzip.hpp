#pragma once
// A gzip member (deflate level 9, no name, no comment, zero modification time) written to a file.
// Input is cut into blocks that worker threads compress at once, each primed with the 32 KiB before
// it, so the output is one ordinary deflate stream and nearly as small as a single-threaded one.
// Memory stays flat: only a few blocks are ever in flight.
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.hpp"
#include "base/ordered_work.hpp"
#include "platform/file.hpp"

namespace brontavel {

class GzipWriter {
public:
    explicit GzipWriter(File& out, unsigned threads = std::thread::hardware_concurrency());
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    Outcome write(std::string_view data);
    // Compresses what is left, writes every block and the gzip trailer.
    Outcome finish();
    // Compressed bytes written to the file so far.
    int64_t written() const { return written_; }

private:
    struct Block {
        std::string input, dictionary, output;
        bool last = false;
        bool failed = false;
        unsigned long crc = 0;
    };
    void submit(bool last);
    Outcome writeFinished(size_t keepInFlight);
    Outcome writeAll(std::string_view bytes);

    File& out_;
    std::string pending_;  // input not yet handed to a block
    std::string window_;   // the last 32 KiB of input, the next block's dictionary
    OrderedWork<Block> blocks_;
    bool headerWritten_ = false;
    unsigned long crc_ = 0;
    uint64_t inputSize_ = 0;
    int64_t written_ = 0;
};

}  // namespace brontavel
