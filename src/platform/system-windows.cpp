#include "platform/system.hpp"

#include <windows.h>

#include <io.h>

#include "platform/win32.hpp"

namespace brontavel {

// Only a console has a console mode: a pipe, a file and NUL do not.
bool isTerminal(FILE* stream) {
    intptr_t handle = _get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode);
}

// The DNS name, as gethostname gives it elsewhere, not the upper-case NetBIOS one.
std::string hostName() {
    DWORD size = 0;
    GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
    std::wstring name(size, L'\0');
    if (size == 0 || !GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size)) return {};
    name.resize(size);
    return narrow(name);
}

std::string getEnv(const char* name) {
    std::wstring wideName = widen(name);
    std::wstring value;
    // The value may change between asking its size and reading it; ask again then.
    for (DWORD size = 256;;) {
        value.resize(size);
        DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
        if (n < size) {
            value.resize(n);  // 0: unset or empty, the same here
            break;
        }
        size = n;
    }
    return narrow(value);
}

bool envIsSet(const char* name) {
    wchar_t none[1];
    // An empty value also reads as 0 characters, and leaves the last error as it was.
    SetLastError(ERROR_SUCCESS);
    if (GetEnvironmentVariableW(widen(name).c_str(), none, 1) != 0) return true;
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

}  // namespace brontavel
