#pragma once
// The system's own words for a Windows error code.
#include <windows.h>

#include <string>

namespace brontavel {

// One line, without the closing period; "error N" when the system has no text for it.
std::string systemMessage(DWORD code);

}  // namespace brontavel
