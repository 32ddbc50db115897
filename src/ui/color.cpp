/*
 * Decides whether output gets colour, and adds or strips the escape sequences. decideColor just
 * gives an answer; paint follows the shared flag, which stays off until setColorOn turns it on.
 */
#include "ui/color.hpp"

#include "platform/system.hpp"

namespace brontavel {

namespace {
bool enabled = false;
}

namespace {

// FORCE_COLOR and CLICOLOR_FORCE ask for colour with any value but "0" and "false".
bool forcing(const char* variable) {
    std::string value = getEnv(variable);
    return !value.empty() && value != "0" && value != "false";
}

}  // namespace

// An unset TERM isn't dumb, so envIsSet tells it from one set to nothing.
bool dumbTerminal() { return getEnv("TERM") == "dumb" || (envIsSet("TERM") && getEnv("TERM").empty()); }

bool decideColor(StdStream stream) {
    if (!getEnv("NO_COLOR").empty()) return false;
    if (forcing("FORCE_COLOR") || forcing("CLICOLOR_FORCE")) return true;
    return !dumbTerminal() && showsSequences(stream);
}

void setColorOn(bool on) { enabled = on; }

std::string paint(std::string_view code, std::string_view text) {
    if (!enabled) return std::string(text);
    std::string out = "\033[";
    // The reset ends every style, so text that follows a painted piece inside another loses the
    // outer colour.
    out.append(code).append("m").append(text).append("\033[0m");
    return out;
}

std::string withoutColor(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "\033[") == 0) {
            // ESC [31m is dropped whole; ESC [2K stops at K instead of m and is copied through
            // unchanged.
            size_t end = text.find_first_not_of("0123456789;", i + 2);
            if (end != std::string_view::npos && text[end] == 'm') {
                i = end + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

}  // namespace brontavel
