// Test helper, a stand-in for cmd.exe: runs the command line that follows its own name as a child
// on the same console, waits for it and ends with its exit code. A program started from a shell
// shares its console with the shell; started alone on a console, it would take itself for a double
// click in the file explorer. Like a shell, it leaves Ctrl+C to the program it runs.
#include <windows.h>

#include <cwchar>

#include "after-first-word.hpp"

namespace {

BOOL WINAPI leaveToTheChild(DWORD) { return TRUE; }

}  // namespace

int wmain() {
    // A handler, not SetConsoleCtrlHandler(nullptr, TRUE): the child would inherit ignoring Ctrl+C.
    SetConsoleCtrlHandler(leaveToTheChild, TRUE);
    wchar_t* command = _wcsdup(afterFirstWord(GetCommandLineW()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) return 127;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    return static_cast<int>(code);
}
