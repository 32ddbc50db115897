#pragma once
// A gzip member (deflate level 9, no name, no comment, zero modification time) written to a file.
// Input is cut into blocks that worker threads compress at once, each primed with the 32 KiB before
// it, so the output is one ordinary deflate stream and nearly as small as a single-threaded one.
// Memory stays flat: only a few blocks are ever in flight.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "platform/file.hpp"

namespace brontavel {

class GzipWriter {
public:
    explicit GzipWriter(File& out, unsigned threads = std::thread::hardware_concurrency());
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    Outcome write(std::string_view data);
    // Compresses what is left, writes every block and the gzip trailer.
    Outcome finish();
    // Compressed bytes written to the file so far.
    int64_t written() const { return written_; }

private:
    struct Block;
    void submit(bool last);
    Outcome writeFinished(size_t keepInFlight);
    Outcome writeAll(std::string_view bytes);
    void work();

    File& out_;
    std::string pending_;                          // input not yet handed to a block
    std::string window_;                           // the last 32 KiB of input, the next block's dictionary
    std::deque<std::shared_ptr<Block>> inFlight_;  // in input order
    std::deque<std::shared_ptr<Block>> queue_;     // waiting for a worker
    std::mutex mutex_;
    std::condition_variable workReady_, blockDone_;
    std::vector<std::thread> workers_;  // started as blocks come, up to threads_
    unsigned threads_;
    bool stopping_ = false;
    bool headerWritten_ = false;
    unsigned long crc_ = 0;
    uint64_t inputSize_ = 0;
    int64_t written_ = 0;
    size_t maxInFlight_;
};

}  // namespace brontavel
