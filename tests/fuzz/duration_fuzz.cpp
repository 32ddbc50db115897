// Durations: what parses formats back to the same duration, and every duration formats to text
// that parses back.
#include <cstring>

#include "base/duration.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brontavel;
    if (auto d = parseDuration(asText(data, size)); d && parseDuration(formatDuration(*d)) != d)
        broken("a parsed duration does not survive formatting");
    if (size >= 8) {
        int64_t n;
        std::memcpy(&n, data, sizeof n);
        if (parseDuration(formatDuration(Duration{n})) != Duration{n})
            broken("a formatted duration does not parse back");
    }
    return 0;
}
