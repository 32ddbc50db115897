#pragma once
// Facts about this computer and its standard streams.
#include <cstdio>
#include <string>

namespace brontavel {

// True when the stream is a terminal on POSIX and a console on Windows; never for a file, a pipe
// or the null device.
bool isTerminal(FILE* stream);
// The computer's name, empty when it cannot be read.
std::string hostName();
// An environment variable; unset and empty are the same.
std::string getEnv(const char* name);
// Whether the variable is set, also to an empty value.
bool envIsSet(const char* name);
// The text of an errno value as our error texts are written ("no such file or directory"); POSIX only,
// Windows texts come from the system's message table.
std::string errnoText(int code);

}  // namespace brontavel
