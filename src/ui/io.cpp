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

std::string ask(Io& io, std::string_view prompt, std::string_view defaultAnswer) {
    io.err << prompt << ' ' << dim("(" + std::string(defaultAnswer) + ")") << ' ' << std::flush;
    std::string line;
    readLine(io.in, line);
    std::string_view answer = trimSpace(line);
    return std::string(answer.empty() ? defaultAnswer : answer);
}

}  // namespace brontavel
