// For the stand-ins that run the command line following their own name.
#pragma once

// The command line after the first word (the program's own name, possibly quoted).
inline const wchar_t* afterFirstWord(const wchar_t* line) {
    bool quoted = false;
    for (; *line != L'\0'; ++line) {
        if (*line == L'"') quoted = !quoted;
        else if (!quoted && (*line == L' ' || *line == L'\t')) break;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}
