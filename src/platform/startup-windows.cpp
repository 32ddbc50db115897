#include "platform/startup.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32.hpp"

namespace brontavel {

std::vector<std::string> commandLine(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
}

void prepareStdio() {
    for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE console = GetStdHandle(which);
        DWORD mode = 0;
        if (GetConsoleMode(console, &mode)) SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

namespace {

// The file name of the program that started this one ("explorer.exe"), empty when it is gone.
std::wstring parentName() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return {};
    std::vector<PROCESSENTRY32W> processes;
    PROCESSENTRY32W entry{.dwSize = sizeof entry};
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        processes.push_back(entry);
    CloseHandle(snapshot);
    auto byId = [&](DWORD id) { return std::ranges::find(processes, id, &PROCESSENTRY32W::th32ProcessID); };
    auto self = byId(GetCurrentProcessId());
    if (self == processes.end()) return {};
    auto parent = byId(self->th32ParentProcessID);
    return parent == processes.end() ? std::wstring() : std::wstring(parent->szExeFile);
}

bool allOnConsole() {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        DWORD mode = 0;
        if (!GetConsoleMode(GetStdHandle(which), &mode)) return false;
    }
    return true;
}

}  // namespace

// A shell shares its console with the programs it starts; the explorer gives each a console of its
// own. A program alone on its console started by something else (an editor's task, a scheduled
// task, a terminal profile) is used as meant.
// https://learn.microsoft.com/en-us/windows/console/getconsoleprocesslist
bool startedFromExplorer() {
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1 || !allOnConsole()) return false;
    return CompareStringOrdinal(parentName().c_str(), -1, L"explorer.exe", -1, TRUE) == CSTR_EQUAL;
}

}  // namespace brontavel
