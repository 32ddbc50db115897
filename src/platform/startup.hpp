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
// Started by a double click in the file explorer: by explorer.exe, alone on a console of its own,
// with no stream redirected (Windows only).
bool startedFromExplorer();

}  // namespace brontavel
