#pragma once
// A POSIX tar writer: ustar headers, with a PAX extended header in front where a value doesn't
// fit its ustar field or the name isn't ASCII. Regular files only, which is all uploads hold.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace brontavel {

struct TarEntry {
    std::string name;
    int64_t size = 0;
    int64_t mtime = 0;  // whole seconds since the epoch
    uint32_t mode = 0644;
};

class TarWriter {
public:
    using Sink = std::function<Outcome(std::string_view)>;
    explicit TarWriter(Sink sink) : sink_(std::move(sink)) {}

    // Starts an entry; the previous one must have received all its bytes.
    Outcome begin(const TarEntry& entry);
    // Content of the current entry, never more than its header announced.
    Outcome write(std::string_view data);
    // Pads the last entry and writes the end-of-archive marker (two zero blocks).
    Outcome close();

private:
    Outcome finishEntry();

    Sink sink_;
    int64_t remaining_ = 0;
    int64_t padding_ = 0;
};

// The 512-byte ustar header block; exposed for tests.
std::string ustarHeader(const TarEntry& entry, char type);

}  // namespace brontavel
