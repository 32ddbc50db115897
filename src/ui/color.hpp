#pragma once
// Colour is decided once at start and applied only through paint.
#include <string>
#include <string_view>

#include "platform/console.hpp"

namespace brontavel {

// TERM says the terminal understands no control sequences: "dumb", or set to nothing.
bool dumbTerminal();
// Off when NO_COLOR is set (not empty); else on when FORCE_COLOR or CLICOLOR_FORCE asks for it, or
// when the terminal is not dumb and the stream shows on one that understands colour.
bool decideColor(StdStream stream);
void setColorOn(bool on);

std::string paint(std::string_view code, std::string_view text);
inline std::string dim(std::string_view t) { return paint("2", t); }
inline std::string bold(std::string_view t) { return paint("1", t); }
inline std::string red(std::string_view t) { return paint("31", t); }
inline std::string green(std::string_view t) { return paint("32", t); }
inline std::string yellow(std::string_view t) { return paint("33", t); }
inline std::string cyan(std::string_view t) { return paint("36", t); }

// text without the colour sequences paint adds (any "ESC [ digits;... m").
std::string withoutColor(std::string_view text);

}  // namespace brontavel
