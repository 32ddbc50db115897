#include "deploy/tar.hpp"

#include <algorithm>
#include <cstring>

namespace brontavel {

namespace {

constexpr size_t block = 512;
constexpr int64_t maxOctal11 = 077777777777;  // the largest value of a 12-byte numeric field

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80 || c == 0) return false;
    return true;
}

// Where to cut a long ASCII name into the ustar prefix and name fields, or npos when it can't be.
size_t ustarSplit(std::string_view name) {
    if (name.size() <= 100) return 0;
    if (name.size() > 256) return std::string_view::npos;
    for (size_t i = name.size() - 1; i > 0; --i)
        if (name[i] == '/' && i <= 155 && name.size() - i - 1 <= 100 && name.size() - i - 1 > 0) return i;
    return std::string_view::npos;
}

void putText(std::string& header, size_t offset, size_t width, std::string_view value) {
    std::memcpy(header.data() + offset, value.data(), std::min(width, value.size()));
}

// width - 1 octal digits, zero-padded; the field's last byte stays NUL. Written by hand: printf's
// formatting was most of the time a small file cost the packing thread.
void putOctal(std::string& header, size_t offset, size_t width, uint64_t value) {
    for (size_t i = width - 1; i-- > 0; value >>= 3) header[offset + i] = static_cast<char>('0' + (value & 7));
}

// One PAX record: "<length> <key>=<value>\n", where length counts the whole record.
std::string paxRecord(std::string_view key, std::string_view value) {
    size_t rest = key.size() + value.size() + 3;  // space, "=", line feed
    size_t length = rest + 1;
    while (std::to_string(length).size() + rest != length) ++length;
    return std::to_string(length) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

}  // namespace

std::string ustarHeader(const TarEntry& e, char type) {
    std::string h(block, '\0');
    size_t split = ustarSplit(e.name);
    if (split == 0 || split == std::string_view::npos) {
        putText(h, 0, 100, e.name);
    } else {
        putText(h, 345, 155, std::string_view(e.name).substr(0, split));
        putText(h, 0, 100, std::string_view(e.name).substr(split + 1));
    }
    putOctal(h, 100, 8, e.mode);
    putOctal(h, 108, 8, 0);
    putOctal(h, 116, 8, 0);
    putOctal(h, 124, 12, static_cast<uint64_t>(std::clamp<int64_t>(e.size, 0, maxOctal11)));
    putOctal(h, 136, 12, static_cast<uint64_t>(std::clamp<int64_t>(e.mtime, 0, maxOctal11)));
    h[156] = type;
    putText(h, 257, 8,
            std::string_view("ustar\0"
                             "00",
                             8));
    putOctal(h, 329, 8, 0);
    putOctal(h, 337, 8, 0);
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    putOctal(h, 148, 7, sum);  // six digits, then a NUL and the space left from above
    h[154] = '\0';

    return h;
}

Outcome TarWriter::finishEntry() {
    if (remaining_ > 0)
        return fail(errorf("the archive is %lld bytes short of the size announced for the last file",
                           static_cast<long long>(remaining_)));
    if (padding_ > 0) {
        if (auto s = sink_(std::string(static_cast<size_t>(padding_), '\0')); !s) return s;
        padding_ = 0;
    }
    return {};
}

Outcome TarWriter::begin(const TarEntry& entry) {
    if (auto s = finishEntry(); !s) return s;
    std::string pax;
    bool nameFits = isAscii(entry.name) && ustarSplit(entry.name) != std::string_view::npos;
    if (!nameFits) pax += paxRecord("path", entry.name);
    if (entry.size > maxOctal11) pax += paxRecord("size", std::to_string(entry.size));
    if (entry.mtime < 0 || entry.mtime > maxOctal11) pax += paxRecord("mtime", std::to_string(entry.mtime));
    if (!pax.empty()) {
        // The extended header's own name only helps readers that don't know PAX.
        std::string base = entry.name.substr(entry.name.rfind('/') + 1);
        std::string paxName = "PaxHeaders.0/" + base;
        for (char& c : paxName)
            if (static_cast<unsigned char>(c) >= 0x80) c = '_';
        TarEntry header{
            .name = paxName.substr(0, 100), .size = static_cast<int64_t>(pax.size()), .mtime = 0, .mode = 0644};
        pax.resize((pax.size() + block - 1) / block * block, '\0');
        if (auto s = sink_(ustarHeader(header, 'x') + pax); !s) return s;
    }
    TarEntry plain = entry;
    if (!nameFits) {
        std::string ascii = entry.name;
        for (char& c : ascii)
            if (static_cast<unsigned char>(c) >= 0x80) c = '_';
        plain.name = ascii.substr(0, 100);
    }
    if (auto s = sink_(ustarHeader(plain, '0')); !s) return s;
    remaining_ = entry.size;
    padding_ = static_cast<int64_t>((block - static_cast<size_t>(entry.size % block)) % block);
    return {};
}

Outcome TarWriter::write(std::string_view data) {
    if (static_cast<int64_t>(data.size()) > remaining_)
        return fail(errorf("more bytes than the size announced for the file"));
    remaining_ -= static_cast<int64_t>(data.size());
    return sink_(data);
}

Outcome TarWriter::close() {
    if (auto s = finishEntry(); !s) return s;
    return sink_(std::string(2 * block, '\0'));
}

}  // namespace brontavel
