/*
 * Drops the program's name from argv; the streams need no preparation here.
 */
#include "platform/startup.hpp"

namespace brontavel {

std::vector<std::string> commandLine(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

void prepareStdio() {}

bool startedFromExplorer() { return false; }

}  // namespace brontavel
