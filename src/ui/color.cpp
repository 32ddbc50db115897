#include "ui/color.hpp"

#include <cstdio>

#include "platform/system.hpp"

namespace brontavel {

namespace {
bool enabled = false;
}

bool decideColor() { return getEnv("NO_COLOR").empty() && getEnv("TERM") != "dumb" && isTerminal(stdout); }

void setColorOn(bool on) { enabled = on; }

std::string paint(std::string_view code, std::string_view text) {
    if (!enabled) return std::string(text);
    std::string out = "\033[";
    out.append(code).append("m").append(text).append("\033[0m");
    return out;
}

}  // namespace brontavel
