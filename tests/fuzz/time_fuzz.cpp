// Times: what parses formats back to the same time, and its age prints without overflow.
#include "base/time.hpp"
#include "fuzz.hpp"
#include "ui/display.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brontavel;
    auto t = parseRfc3339(asText(data, size));
    if (!t) return 0;
    if (parseRfc3339(formatRfc3339(*t)) != t) brontavel::broken("a parsed time does not survive formatting");
    for (Time now : {Time::min(), Time{}, Time::max()}) (void)ago(*t, now);
    return 0;
}
