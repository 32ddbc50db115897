#include "ui/io.hpp"

#include "base/text.hpp"
#include "ui/color.hpp"

namespace brontavel {

bool isCiJob(std::string_view ciVariable) { return !ciVariable.empty() && ciVariable != "false" && ciVariable != "0"; }

bool readLine(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    return any;
}

Result<std::optional<std::string>> readAnswer(const Context& ctx, Io& io, bool secret) {
    if (io.inTerminal && io.typedLine) return io.typedLine(ctx, !secret);
    std::string line;
    if (!readLine(io.in, line)) return std::nullopt;
    return std::optional(std::move(line));
}

Result<std::string> ask(const Context& ctx, Io& io, std::string_view prompt, std::string_view defaultAnswer) {
    io.err << prompt << ' ' << dim("(" + std::string(defaultAnswer) + ")") << ' ' << std::flush;
    auto line = readAnswer(ctx, io);
    if (!line) return fail(line.error());
    std::string typed = line->value_or("");
    std::string_view answer = trimSpace(typed);
    return std::string(answer.empty() ? defaultAnswer : answer);
}

Outcome flushOutput(std::ostream& out) {
    if (!out.flush()) return fail(errorf("couldn't write the output"));
    return {};
}

}  // namespace brontavel
