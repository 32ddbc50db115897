/*
 * Compresses data with GzipWriter into a temporary file, reads the file back and unpacks it with
 * zlib, so the output is checked by a separate decoder. The same bytes go through several thread
 * counts and write sizes, and each result must be one complete gzip member.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <string>

#include "deploy/gzip.hpp"
#include "platform/file.hpp"
#include "support/guards.hpp"

namespace brontavel {

namespace {

std::string gunzip(const std::string& gz) {
    z_stream z{};
    // 15 asks for the largest window, and adding 16 makes zlib accept the gzip format only.
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out(1 << 16, '\0');
    size_t have = 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    int rc;
    do {
        // Growing may move the buffer, so next_out is worked out again from have in each round.
        if (have == out.size()) out.resize(out.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        z.avail_out = static_cast<uInt>(out.size() - have);
        rc = inflate(&z, Z_NO_FLUSH);
        have = out.size() - z.avail_out;
    } while (rc == Z_OK);
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);  // one member, nothing after it
    inflateEnd(&z);
    out.resize(have);
    return out;
}

std::string gzipped(const std::string& data, unsigned threads, size_t piece) {
    TempFolder dir;
    File file = File::createTemp(dir.path(), "out-", ".gz").value();
    {
        GzipWriter gz(file, threads);
        // Empty data makes no write at all, so finish alone has to produce a valid member.
        for (size_t i = 0; i < data.size(); i += piece) EXPECT_TRUE(gz.write(std::string_view(data).substr(i, piece)));
        EXPECT_TRUE(gz.finish());
        EXPECT_EQ(gz.written(), file.status().value().size);
    }
    std::string out(static_cast<size_t>(file.status().value().size), '\0');
    EXPECT_EQ(file.readAt(out, 0), out.size());
    return out;
}

}  // namespace

TEST(Gzip, OneMemberWhateverTheThreadsAndPieces) {
    std::string data;
    std::srand(3);
    // Every seventh byte is random and the rest follow a pattern, so the data shrinks but not to
    // almost nothing.
    for (int i = 0; i < 400000; ++i) data += static_cast<char>(i % 7 == 0 ? std::rand() % 256 : 'a' + i % 13);
    for (unsigned threads : {1u, 3u, 8u})
        for (size_t piece : {size_t(1) << 20, size_t(4093)}) {
            std::string gz = gzipped(data, threads, piece);
            // The length is given because the header holds NUL bytes, which would otherwise end
            // the string.
            EXPECT_EQ(gz.substr(0, 10), std::string("\x1f\x8b\x08\0\0\0\0\0\x02\xff", 10));
            EXPECT_EQ(gunzip(gz), data);
        }
    EXPECT_EQ(gunzip(gzipped("", 2, 1)), "");
}

}  // namespace brontavel
