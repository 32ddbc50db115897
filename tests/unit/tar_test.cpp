/*
 * Checks tar output byte by byte: the fields of a single ustar header, then whole archives
 * gathered in memory through the writer's sink. An entry is begun with its size, given exactly
 * that many bytes, and followed by another entry or the close. Names that don't fit the plain
 * header go to the prefix field or to a PAX record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "deploy/tar.hpp"

namespace brontavel {

namespace {
// A failed ASSERT inside the body returns from the body alone, so the caller still gets the bytes
// written so far.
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
    // The explicit length keeps the NUL, which would otherwise end the literal.
    EXPECT_EQ(h.substr(0, 13), std::string("source/a.txt\0", 13));
    EXPECT_EQ(h.substr(100, 8), std::string("0000755\0", 8));
    EXPECT_EQ(h.substr(124, 12), std::string("00000000005\0", 12));
    EXPECT_EQ(h[156], '0');
    // Two literals, because "\000" in one would be read as a single octal escape.
    EXPECT_EQ(h.substr(257, 8), std::string("ustar\0"
                                            "00",
                                            8));
    EXPECT_EQ(h.substr(265, 64), std::string(64, '\0'));  // empty user and group names
    unsigned sum = 0;
    // The checksum is taken with its own eight bytes, 148 to 155, counted as spaces.
    for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    EXPECT_EQ(std::stoul(h.substr(148, 6), nullptr, 8), sum);
    EXPECT_EQ(h.substr(154, 2), std::string("\0 ", 2));
}

TEST(Tar, UstarNumbersAreZeroPaddedOctalClampedToTheirField) {
    // Eleven octal digits hold at most 8589934591, so a size of 2^40 is written as all sevens, and
    // a negative time as zero.
    struct Case {
        int64_t size, mtime;
        unsigned mode;
        const char *sizeField, *mtimeField, *modeField;
    } cases[] = {
        {0, 0, 0644, "00000000000", "00000000000", "0000644"},
        {1, 1700000000, 0755, "00000000001", "14524770400", "0000755"},
        {077777777777, 077777777777, 07777, "77777777777", "77777777777", "0007777"},
        {int64_t{1} << 40, -5, 0644, "77777777777", "00000000000", "0000644"},  // PAX carries the real values
    };
    for (const auto& c : cases) {
        std::string h = ustarHeader({.name = "a", .size = c.size, .mtime = c.mtime, .mode = c.mode}, '0');
        EXPECT_EQ(h.substr(124, 12), std::string(c.sizeField) + '\0') << c.size;
        EXPECT_EQ(h.substr(136, 12), std::string(c.mtimeField) + '\0') << c.mtime;
        EXPECT_EQ(h.substr(100, 8), std::string(c.modeField) + '\0') << c.mode;
        EXPECT_EQ(h.substr(108, 16), std::string("0000000\0" "0000000\0", 16));  // user and group ids
    }
}

TEST(Tar, LongNamesUsePrefixOrPax) {
    // At 7 + 90 + 1 + 90 = 188 bytes the name is too long for the 100-byte field. It splits at the
    // last slash, which is not stored, into a prefix of 97 and a name of 90.
    std::string split = "source/" + std::string(90, 'd') + "/" + std::string(90, 'f');
    std::string out = collect([&](TarWriter& t) {
        ASSERT_TRUE(t.begin({.name = split}));
        ASSERT_TRUE(t.close());
    });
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
    // The record's length counts itself: 2 digits, a space, "path=" with 5, 16 bytes of name (é
    // takes two) and the line break make 25.
    EXPECT_NE(out.find("25 path=source/café.txt\n"), std::string::npos);
    EXPECT_EQ(out.size(), 512u * 4 + 1024u);  // PAX header and records, the entry's header and data
}

TEST(Tar, OwedBytesAreEnforced) {
    collect([](TarWriter& t) {
        ASSERT_TRUE(t.begin({.name = "a", .size = 3}));
        // The refused write must not use up the three bytes owed: "ab" still fits afterwards and
        // leaves one, which blocks both the next entry and the close.
        EXPECT_FALSE(t.write("four"));
        ASSERT_TRUE(t.write("ab"));
        EXPECT_FALSE(t.begin({.name = "b"}));
        EXPECT_FALSE(t.close());
    });
}

}  // namespace brontavel
