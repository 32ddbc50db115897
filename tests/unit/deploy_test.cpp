/*
 * Checks the steps that turn a folder into an upload: which paths are skipped, which project name
 * is suggested, the tar and gzip bytes, and the progress bar. Tar output is gathered in memory by
 * collect() and compared at fixed header offsets. Gzip output goes through a temporary file and
 * back through zlib, so it is judged by an independent reader.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>

#include "deploy/flows.hpp"
#include "deploy/gzip.hpp"
#include "deploy/select.hpp"
#include "deploy/tar.hpp"
#include "deploy/upload.hpp"
#include "platform/files.hpp"

namespace brontavel {

using namespace std::chrono_literals;

TEST(SkipPath, FixedExclusions) {
    struct Case {
        const char* path;
        // A folder's name counts only with something below it: src/node_modules/x.js is skipped, a
        // plain node_modules isn't. Names match whole and by case, so my.cache/x and DEBUG.LOG
        // stay.
        bool skipped;
    } cases[] = {
        {"src/node_modules/x.js", true},
        {"a/.git/config", true},
        {"node_modules", false},
        {"my.cache/x", false},
        {".cache/x", true},
        {"config/.env.production", true},
        {"config/.env.example", false},
        {".env", true},
        {".env.local.sample", false},
        {"logs/server.log", true},
        {"logs/server.log.gz", false},
        {"a/.DS_Store", true},
        {".envrc", false},
        {"prod.env", false},
        {"DEBUG.LOG", false},
        {"app.log.1", false},
        {".log", true},
        {"x/.brontavel/project.json", true},
    };
    for (const auto& c : cases) EXPECT_EQ(skipPath(c.path), c.skipped) << c.path;
}

TEST(SuggestName, CleansTheFirstUsefulCandidate) {
    struct Case {
        std::vector<std::string> in;
        // A candidate with nothing usable gives way to the next, and my-app is the last resort.
        // Names end at 63 characters: 62 letters and "-b" make 64, the cut leaves a trailing
        // hyphen, and dropping that leaves 62.
        std::string out;
    } cases[] = {
        {{"My Cool App!", "folder"}, "my-cool-app"},
        {{"@acme/Site", "folder"}, "site"},
        {{"---", "Folder Name"}, "folder-name"},
        {{"", "/"}, "my-app"},
        {{"!!!", "..."}, "my-app"},
        {{"a--b__c", ""}, "a-b-c"},
        {{std::string(70, 'a')}, std::string(63, 'a')},
        {{std::string(62, 'a') + "-b"}, std::string(62, 'a')},
        {{"trailing/", ""}, "trailing"},
    };
    for (const auto& c : cases) EXPECT_EQ(suggestName(c.in), c.out) << c.in[0];
}

namespace {
// Returns all that body wrote. An ASSERT inside body leaves only body, so the checks after
// collect() still run.
std::string collect(const std::function<void(TarWriter&)>& body) {
    std::string out;
    TarWriter tar([&](std::string_view d) -> Outcome {
        out.append(d);
        return {};
    });
    body(tar);
    return out;
}
}  // namespace

TEST(Tar, UstarHeaderFields) {
    std::string h = ustarHeader({.name = "source/a.txt", .size = 5, .mtime = 1700000000, .mode = 0755}, '0');
    ASSERT_EQ(h.size(), 512u);
    // The length is given because the text holds a NUL, which would otherwise end it; the same
    // goes for the fields below.
    EXPECT_EQ(h.substr(0, 13), std::string("source/a.txt\0", 13));
    EXPECT_EQ(h.substr(100, 8), std::string("0000755\0", 8));
    EXPECT_EQ(h.substr(124, 12), std::string("00000000005\0", 12));
    EXPECT_EQ(h[156], '0');
    EXPECT_EQ(h.substr(257, 8), std::string("ustar\0"
                                            "00",
                                            8));
    EXPECT_EQ(h.substr(265, 64), std::string(64, '\0'));  // empty user and group names
    unsigned sum = 0;
    // The checksum adds up all 512 bytes with its own eight, 148 to 155, taken as spaces. It is
    // stored as six octal digits.
    for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    EXPECT_EQ(std::stoul(h.substr(148, 6), nullptr, 8), sum);
}

TEST(Tar, LongNamesUsePrefixOrPax) {
    // 188 bytes, too long for the 100 of the name field, but the slash allows a split: 97 bytes go
    // to the prefix field at offset 345 and the 90 f's stay in the name.
    std::string split = "source/" + std::string(90, 'd') + "/" + std::string(90, 'f');
    std::string out = collect([&](TarWriter& t) {
        ASSERT_TRUE(t.begin({.name = split}));
        ASSERT_TRUE(t.close());
    });
    // One header and the two closing zero blocks, so no PAX record was needed.
    EXPECT_EQ(out.size(), 512u + 1024u);
    EXPECT_EQ(out[156], '0');
    EXPECT_EQ(out.substr(345, 97), "source/" + std::string(90, 'd'));

    std::string nonAscii = "source/café.txt";
    out = collect([&](TarWriter& t) {
        ASSERT_TRUE(t.begin({.name = nonAscii, .size = 1}));
        ASSERT_TRUE(t.write("x"));
        ASSERT_TRUE(t.close());
    });
    EXPECT_EQ(out[156], 'x');
    // The leading number counts the whole record with itself and the line break: 3 for "25 ", 5
    // for "path=", 16 for the name, where é takes two bytes, and 1 for the break.
    EXPECT_NE(out.find("25 path=source/café.txt\n"), std::string::npos);
    EXPECT_EQ(out.size(), 512u * 4 + 1024u);  // PAX header and records, the entry's header and data
}

TEST(Tar, OwedBytesAreEnforced) {
    collect([](TarWriter& t) {
        ASSERT_TRUE(t.begin({.name = "a", .size = 3}));
        // Four bytes where three are owed. The refused write counts for nothing, so after "ab" one
        // byte is still owed, and neither a new entry nor the end is accepted.
        EXPECT_FALSE(t.write("four"));
        ASSERT_TRUE(t.write("ab"));
        EXPECT_FALSE(t.begin({.name = "b"}));
        EXPECT_FALSE(t.close());
    });
}

TEST(Progress, RedrawsAtMostEvery100msAndAlwaysAtTheEnd) {
    std::ostringstream err;
    progress bar(err, 2 * 1048576);
    // Times are passed in, so the test needs no sleeping.
    auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    bar.write(524288, t0);
    bar.write(1, t0 + 50ms);   // too soon
    bar.write(1, t0 + 100ms);  // not strictly more than 100 ms
    // Brings the sum to 1572864 of 2097152 bytes, 75%, with the two undrawn writes included.
    bar.write(1048576 - 2, t0 + 101ms);
    bar.write(524288, t0 + 102ms);  // the end always draws
    bar.done();
    std::string out = err.str();
    EXPECT_EQ(out,
              "\rUploading [███████·····················]  25% 512 KB / 2.0 MB"
              "\rUploading [█████████████████████·······]  75% 1.5 MB / 2.0 MB"
              "\rUploading [████████████████████████████] 100% 2.0 MB / 2.0 MB"
              "\r\033[K");
}

namespace {

std::string gunzip(const std::string& gz) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib accept only the gzip format.
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out(1 << 16, '\0');
    size_t have = 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    int rc;
    do {
        if (have == out.size()) out.resize(out.size() * 2);
        // Set anew on each round, since resize() may have moved the buffer.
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
    File file = File::createTemp(tempDir(), "brontavel-gzip-test-", "").value();
    {
        GzipWriter gz(file, threads);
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
    // Every seventh byte is random and the rest run from a to m, so the data shrinks but not to
    // almost nothing.
    for (int i = 0; i < 400000; ++i) data += static_cast<char>(i % 7 == 0 ? std::rand() % 256 : 'a' + i % 13);
    for (unsigned threads : {1u, 3u, 8u})
        for (size_t piece : {size_t(1) << 20, size_t(4093)}) {
            // The data has 400000 bytes, so the first size hands it over in one write and the
            // second in 98.
            std::string gz = gzipped(data, threads, piece);
            // The header's time field is zero, so the bytes don't depend on when the file was
            // made.
            EXPECT_EQ(gz.substr(0, 10), std::string("\x1f\x8b\x08\0\0\0\0\0\x02\xff", 10));
            EXPECT_EQ(gunzip(gz), data);
        }
    // Without a single write, finish() must still produce a complete member.
    EXPECT_EQ(gunzip(gzipped("", 2, 1)), "");
}

}  // namespace brontavel
