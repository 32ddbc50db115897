#pragma once
// Colour is decided once at start and applied only through paint.
#include <string>
#include <string_view>

#include "platform/console.hpp"

namespace brontavel {

// On for a standard stream when NO_COLOR is unset or empty, TERM is not "dumb" and the stream shows
// on a terminal that understands colour.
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
