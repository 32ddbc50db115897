// The event parser gives the same events however the body is cut into chunks.
#include <algorithm>
#include <string>
#include <vector>

#include "api/stream.hpp"
#include "fuzz.hpp"

namespace {

using brontavel::Outcome;

struct Run {
    std::vector<std::string> events;  // name, id and data of each, joined
    bool ok = true;
};

Run parse(std::string_view body, size_t piece) {
    brontavel::EventParser parser;
    Run run;
    brontavel::Dispatch record = [&](std::string_view name, std::string_view id, std::string_view data) -> Outcome {
        run.events.push_back(std::string(name) + '\0' + std::string(id) + '\0' + std::string(data));
        return {};
    };
    for (; !body.empty() && run.ok; body.remove_prefix(std::min(piece, body.size())))
        run.ok = parser.feed(body.substr(0, piece), record).has_value();
    if (run.ok) run.ok = parser.finish(record).has_value();
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the chunk size, so lines and events split anywhere are tried.
    std::string_view body = brontavel::asText(data + 1, size - 1);
    Run whole = parse(body, body.size() + 1), cut = parse(body, data[0] % 16 + 1);
    if (whole.ok != cut.ok || whole.events != cut.events) brontavel::broken("events depend on the chunking");
    return 0;
}
