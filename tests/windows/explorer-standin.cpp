// Test helper, a stand-in for the file explorer, named explorer.exe like it: runs the command line
// that follows its own name alone on a console, as a double click does, waits for it and ends with
// its exit code. Wine gives a new console no working screen without a display, so the child gets
// this one and the stand-in leaves it before the child runs (it starts suspended).
#include <windows.h>

#include <cwchar>

#include "after-first-word.hpp"

int wmain() {
    wchar_t* command = _wcsdup(afterFirstWord(GetCommandLineW()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup, &child))
        return 127;
    FreeConsole();
    ResumeThread(child.hThread);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    return static_cast<int>(code);
}
