#pragma once
// What the entry point does before anything else.
#include <string>
#include <vector>

namespace brontavel {

// The arguments after the program's name, as UTF-8 (on Windows read from the wide command line,
// since argv holds them in the ANSI code page).
std::vector<std::string> commandLine(int argc, char** argv);
// Standard streams pass bytes unchanged ("\n" stays "\n"), and a console shows UTF-8 and colour.
void prepareStdio();
// Started on a console of its own, as a double click in the file explorer does (Windows only).
bool startedFromExplorer();

}  // namespace brontavel
