#include "deploy/gzip.hpp"

#include <zlib.h>

#include <algorithm>

namespace brontavel {

namespace {

constexpr size_t blockSize = 128 * 1024;
constexpr size_t windowSize = 32 * 1024;

}  // namespace

struct GzipWriter::Block {
    std::string input, dictionary, output;
    bool last = false;
    bool done = false;
    bool failed = false;
    unsigned long crc = 0;
};

GzipWriter::GzipWriter(File& out, unsigned threads) : out_(out), threads_(std::clamp(threads, 1u, 8u)) {
    maxInFlight_ = 2 * threads_;
}

GzipWriter::~GzipWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workReady_.notify_all();
    for (auto& t : workers_) t.join();
}

void GzipWriter::work() {
    z_stream z{};
    bool ready = deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    while (true) {
        std::shared_ptr<Block> b;
        {
            std::unique_lock lock(mutex_);
            workReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) break;
            b = queue_.front();
            queue_.pop_front();
        }
        bool ok = ready && deflateReset(&z) == Z_OK;
        if (ok && !b->dictionary.empty())
            ok = deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(b->dictionary.data()),
                                      static_cast<uInt>(b->dictionary.size())) == Z_OK;
        if (ok) {
            // A sync flush ends the block on a byte boundary, so blocks simply follow each other.
            b->output.resize(deflateBound(&z, static_cast<uLong>(b->input.size())) + 64);
            z.next_in = reinterpret_cast<Bytef*>(b->input.data());
            z.avail_in = static_cast<uInt>(b->input.size());
            z.next_out = reinterpret_cast<Bytef*>(b->output.data());
            z.avail_out = static_cast<uInt>(b->output.size());
            int rc = deflate(&z, b->last ? Z_FINISH : Z_SYNC_FLUSH);
            ok = b->last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
            b->output.resize(b->output.size() - z.avail_out);
            b->crc = crc32(0, reinterpret_cast<const Bytef*>(b->input.data()), static_cast<uInt>(b->input.size()));
        }
        {
            std::lock_guard lock(mutex_);
            b->failed = !ok;
            b->done = true;
        }
        blockDone_.notify_all();
    }
    if (ready) deflateEnd(&z);
}

void GzipWriter::submit(bool last) {
    auto b = std::make_shared<Block>();
    b->input = std::move(pending_);
    pending_.clear();
    b->dictionary = window_;
    b->last = last;
    inputSize_ += b->input.size();
    window_.append(b->input);
    if (window_.size() > windowSize) window_.erase(0, window_.size() - windowSize);
    {
        std::lock_guard lock(mutex_);
        inFlight_.push_back(b);
        queue_.push_back(b);
    }
    workReady_.notify_one();
    // A worker per block up to the limit: a small archive starts no more threads than it has blocks.
    if (workers_.size() < threads_) workers_.emplace_back([this] { work(); });
}

Outcome GzipWriter::writeAll(std::string_view bytes) {
    if (auto s = out_.write(bytes); !s) return fail(wrap("write the archive", s.error()));
    written_ += static_cast<int64_t>(bytes.size());
    return {};
}

// Writes finished blocks in order until at most keepInFlight remain.
Outcome GzipWriter::writeFinished(size_t keepInFlight) {
    if (!headerWritten_) {
        headerWritten_ = true;
        // No name, no comment, no time; "best compression" and an unknown system.
        static constexpr char header[10] = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 2, '\xff'};
        if (auto s = writeAll(std::string_view(header, sizeof header)); !s) return s;
    }
    while (!inFlight_.empty()) {
        std::shared_ptr<Block> b = inFlight_.front();
        {
            std::unique_lock lock(mutex_);
            if (!b->done && inFlight_.size() <= keepInFlight) return {};
            blockDone_.wait(lock, [&] { return b->done; });
            inFlight_.pop_front();
        }
        if (b->failed) return fail(errorf("gzip: compression failed"));
        crc_ = crc32_combine(crc_, b->crc, static_cast<z_off_t>(b->input.size()));
        if (auto s = writeAll(b->output); !s) return s;
    }
    return {};
}

Outcome GzipWriter::write(std::string_view data) {
    while (!data.empty()) {
        size_t take = std::min(data.size(), blockSize - pending_.size());
        pending_.append(data.substr(0, take));
        data.remove_prefix(take);
        if (pending_.size() == blockSize) {
            submit(false);
            if (auto s = writeFinished(maxInFlight_); !s) return s;
        }
    }
    return {};
}

Outcome GzipWriter::finish() {
    submit(true);
    if (auto s = writeFinished(0); !s) return s;
    unsigned char trailer[8];
    for (int i = 0; i < 4; ++i) {
        trailer[i] = static_cast<unsigned char>(crc_ >> (8 * i));
        trailer[4 + i] = static_cast<unsigned char>(inputSize_ >> (8 * i));
    }
    return writeAll(std::string_view(reinterpret_cast<char*>(trailer), sizeof trailer));
}

}  // namespace brontavel
