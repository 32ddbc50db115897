// The command line: any words (NUL-separated in the input) parse, or fail with an error, without a
// fault. Commands do nothing when run, so only the parser, help and completion are exercised.
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "fuzz.hpp"
#include "tree.hpp"

namespace {

void quieten(brontavel::Command& cmd) {
    if (cmd.run) cmd.run = [](brontavel::Invocation&) { return brontavel::Outcome{}; };
    for (auto& child : cmd.children) quieten(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brontavel;
    static Command root = [] {
        Command r = rootCmd();
        quieten(r);
        return r;
    }();
    std::vector<std::string> args;
    std::string_view text = asText(data, size);
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find('\0', start), text.size());
        args.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::istringstream in;
    std::ostringstream out, err;
    Io io{in, out, err};
    Context ctx;
    (void)execute(root, Invocation{ctx, io, args, nullptr});
    return 0;
}
