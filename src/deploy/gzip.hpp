#pragma once
// A gzip member (deflate level 9, no name, no comment, zero modification time) written to a file
// descriptor through a fixed buffer, so memory stays flat whatever goes through it.
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.hpp"

class GzipWriter {
public:
    explicit GzipWriter(int fd);
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    Status write(std::string_view data);
    // Flushes what the compressor holds and writes the gzip trailer.
    Status finish();
    // Compressed bytes written to the file so far.
    int64_t written() const { return written_; }

private:
    Status drain(int flush);

    struct State;
    std::unique_ptr<State> state_;
    int fd_;
    int64_t written_ = 0;
};
