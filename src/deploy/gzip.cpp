#include "deploy/gzip.hpp"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

struct GzipWriter::State {
    z_stream z{};
    gz_header header{};
    std::vector<unsigned char> out = std::vector<unsigned char>(256 * 1024);
    bool ok = false;
};

GzipWriter::GzipWriter(int fd) : state_(std::make_unique<State>()), fd_(fd) {
    // windowBits 15 + 16 asks zlib for a gzip wrapper; the zeroed header has no name, comment or time.
    state_->ok = deflateInit2(&state_->z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    if (state_->ok) {
        state_->header.os = 255;  // unknown: the archive is the same from every system
        deflateSetHeader(&state_->z, &state_->header);
    }
}

GzipWriter::~GzipWriter() {
    if (state_->ok) deflateEnd(&state_->z);
}

Status GzipWriter::drain(int flush) {
    z_stream& z = state_->z;
    do {
        z.next_out = state_->out.data();
        z.avail_out = static_cast<uInt>(state_->out.size());
        int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) return fail(errorf("gzip: compression failed"));
        size_t have = state_->out.size() - z.avail_out;
        for (size_t done = 0; done < have;) {
            ssize_t n = ::write(fd_, state_->out.data() + done, have - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(errorf("write the archive: %s", std::strerror(errno)));
            done += static_cast<size_t>(n);
        }
        written_ += static_cast<int64_t>(have);
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    return {};
}

Status GzipWriter::write(std::string_view data) {
    if (!state_->ok) return fail(errorf("gzip: couldn't start the compressor"));
    z_stream& z = state_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    return drain(Z_NO_FLUSH);
}

Status GzipWriter::finish() {
    if (!state_->ok) return fail(errorf("gzip: couldn't start the compressor"));
    state_->z.avail_in = 0;
    return drain(Z_FINISH);
}
