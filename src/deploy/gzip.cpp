/*
 * Compresses a byte stream on several threads into one gzip member. write gathers input in
 * pending_, and submit queues each full block with a copy of the input before it as its
 * dictionary. Workers deflate and checksum the blocks; writeFinished takes them back in order,
 * writes them and joins their checksums. finish comes once, after the last write, because it ends
 * the deflate stream and adds the trailer.
 */
#include "deploy/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace brontavel {

namespace {

constexpr size_t blockSize = 128 * 1024;
// Deflate can refer back at most 32 KiB, so a longer dictionary would gain nothing.
constexpr size_t windowSize = 32 * 1024;

// One worker's compressor, made once and reset for each block.
class Deflater {
public:
    // Negative window bits give raw deflate without a header or checksum, since GzipWriter writes
    // the gzip ones itself.
    Deflater() { ready_ = deflateInit2(&z_, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (ready_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Compresses input, primed with dictionary, into output; false when zlib fails.
    bool compress(std::string& input, const std::string& dictionary, bool last, std::string& output) {
        bool ok = ready_ && deflateReset(&z_) == Z_OK;
        if (ok && !dictionary.empty())
            ok = deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(dictionary.data()),
                                      static_cast<uInt>(dictionary.size())) == Z_OK;
        if (!ok) return false;
        // A sync flush ends the block on a byte boundary, so blocks simply follow each other.
        output.resize(deflateBound(&z_, static_cast<uLong>(input.size())) + 64);
        z_.next_in = reinterpret_cast<Bytef*>(input.data());
        z_.avail_in = static_cast<uInt>(input.size());
        z_.next_out = reinterpret_cast<Bytef*>(output.data());
        z_.avail_out = static_cast<uInt>(output.size());
        int rc = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
        output.resize(output.size() - z_.avail_out);
        // Only the last block may end the stream; the others must report Z_OK with all input
        // taken, or data would be missing.
        return last ? rc == Z_STREAM_END : rc == Z_OK && z_.avail_in == 0;
    }

private:
    z_stream z_{};
    bool ready_ = false;
};

}  // namespace

GzipWriter::GzipWriter(File& out, unsigned threads)
    : out_(out), blocks_(threads, [] {
          // Runs once per worker function made, so each has its own deflater; the shared_ptr keeps
          // the returned lambda copyable.
          auto deflater = std::make_shared<Deflater>();
          return [deflater](Block& b) {
              b.failed = !deflater->compress(b.input, b.dictionary, b.last, b.output);
              if (!b.failed)
                  b.crc = crc32(0, reinterpret_cast<const Bytef*>(b.input.data()), static_cast<uInt>(b.input.size()));
          };
      }) {}

void GzipWriter::submit(bool last) {
    Block b;
    b.input = std::move(pending_);
    pending_.clear();
    // Copied before this block's input joins the window: the dictionary must hold only what came
    // earlier.
    b.dictionary = window_;
    b.last = last;
    inputSize_ += b.input.size();
    window_.append(b.input);
    if (window_.size() > windowSize) window_.erase(0, window_.size() - windowSize);
    blocks_.submit(std::move(b));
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
    while (blocks_.size() > 0) {
        // Above keepInFlight the oldest block is taken whether done or not; at or below it, only
        // if already done.
        if (blocks_.size() <= keepInFlight && !blocks_.oldestDone()) return {};
        Block b = *blocks_.next();
        if (b.failed) return fail(errorf("gzip: compression failed"));
        // Combining needs the length of the second piece, and blocks must be joined in input
        // order.
        crc_ = crc32_combine(crc_, b.crc, static_cast<z_off_t>(b.input.size()));
        if (auto s = writeAll(b.output); !s) return s;
    }
    return {};
}

Outcome GzipWriter::write(std::string_view data) {
    while (!data.empty()) {
        // With 131000 bytes pending and 200 arriving, 72 fill the block of 131072 and 128 start
        // the next.
        size_t take = std::min(data.size(), blockSize - pending_.size());
        pending_.append(data.substr(0, take));
        data.remove_prefix(take);
        if (pending_.size() == blockSize) {
            submit(false);
            if (auto s = writeFinished(blocks_.busy()); !s) return s;
        }
    }
    return {};
}

Outcome GzipWriter::finish() {
    // Submitted even when pending_ is empty, because the deflate stream still needs its final
    // block.
    submit(true);
    if (auto s = writeFinished(0); !s) return s;
    unsigned char trailer[8];
    for (int i = 0; i < 4; ++i) {
        trailer[i] = static_cast<unsigned char>(crc_ >> (8 * i));
        // Both numbers go lowest byte first, and the size keeps only its low 32 bits: 5 GiB is
        // stored as 1 GiB.
        trailer[4 + i] = static_cast<unsigned char>(inputSize_ >> (8 * i));
    }
    return writeAll(std::string_view(reinterpret_cast<char*>(trailer), sizeof trailer));
}

}  // namespace brontavel
