#pragma once
#include <string>

namespace brontavel {

// Opens a web address with the program $BROWSER names, else the system's handler, not waiting and
// silent on failure.
// Only http and https addresses are launched; anything else could run a local program.
void openBrowser(const std::string& address);

}  // namespace brontavel
