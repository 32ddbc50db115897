// Test helper, "git.exe" under Wine: Debian has no Windows git, and a Linux program started from
// Wine gives back neither its output nor its exit code. This stand-in sends its working folder and
// arguments (Windows paths turned into Linux ones) to the test's git bridge on loopback, named by
// BRONTAVEL_E2E_GIT ("PORT KEY"), which runs the Linux git and answers with exit code, output and errors.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using UnixName = char*(__cdecl*)(const wchar_t*);
using DosName = wchar_t*(__cdecl*)(const char*);

std::string utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Through a generic function pointer type, which the compiler lets one cast to any other.
using AnyFunction = void (*)();
AnyFunction wineExport(const char* name) {
    return reinterpret_cast<AnyFunction>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
}

// "Z:\a\b" as "/a/b" (Wine knows every drive's mapping); anything else unchanged.
std::string linuxPath(const std::wstring& text) {
    bool absolute = text.size() >= 3 && text[1] == L':' && (text[2] == L'\\' || text[2] == L'/');
    auto toUnix = reinterpret_cast<UnixName>(wineExport("wine_get_unix_file_name"));
    if (!absolute || toUnix == nullptr) return utf8(text);
    char* name = toUnix(text.c_str());
    if (name == nullptr) return utf8(text);
    std::string out = name;
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// "/a/b" as Git for Windows prints a path: "Z:/a/b".
std::string windowsPath(const std::string& path) {
    auto toDos = reinterpret_cast<DosName>(wineExport("wine_get_dos_file_name"));
    wchar_t* name = toDos ? toDos(path.c_str()) : nullptr;
    if (name == nullptr) return path;
    std::wstring wide = name;
    HeapFree(GetProcessHeap(), 0, name);
    for (auto& c : wide)
        if (c == L'\\') c = L'/';
    return utf8(wide);
}

void putField(std::string& out, const std::string& field) {
    out += std::to_string(field.size()) + ":" + field + ",";
}

// Reads one "LENGTH:BYTES," field.
std::optional<std::string> getField(SOCKET s) {
    std::string length;
    char c = 0;
    while (recv(s, &c, 1, 0) == 1 && c != ':') length += c;
    if (c != ':' || length.empty()) return std::nullopt;
    std::string field(std::stoul(length) + 1, '\0');
    for (size_t got = 0; got < field.size();) {
        int n = recv(s, field.data() + got, static_cast<int>(field.size() - got), 0);
        if (n <= 0) return std::nullopt;
        got += static_cast<size_t>(n);
    }
    if (field.back() != ',') return std::nullopt;
    field.pop_back();
    return field;
}

void writeAll(DWORD which, const std::string& data) {
    HANDLE h = GetStdHandle(which);
    for (size_t done = 0; done < data.size();) {
        DWORD n = 0;
        if (!WriteFile(h, data.data() + done, static_cast<DWORD>(data.size() - done), &n, nullptr) || n == 0) return;
        done += n;
    }
}

int fail(const char* why) {
    fprintf(stderr, "git stand-in: %s\n", why);
    return 128;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    unsigned port = 0;
    char key[128] = {};
    std::wstring bridge(256, L'\0');
    bridge.resize(GetEnvironmentVariableW(L"BRONTAVEL_E2E_GIT", bridge.data(), 256));
    if (sscanf(utf8(bridge).c_str(), "%u %127s", &port, key) != 2) return fail("BRONTAVEL_E2E_GIT is not set");

    std::wstring cwd(GetCurrentDirectoryW(0, nullptr), L'\0');
    cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
    std::string request;
    putField(request, key);
    putField(request, linuxPath(cwd));
    bool topLevel = false;
    for (int i = 1; i < argc; ++i) {
        topLevel = topLevel || std::wstring(argv[i]) == L"--show-toplevel";
        putField(request, linuxPath(argv[i]));
    }
    putField(request, "");  // an empty field ends the arguments

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return fail("no sockets");
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        return fail("the git bridge does not answer");
    for (size_t sent = 0; sent < request.size();) {
        int n = send(s, request.data() + sent, static_cast<int>(request.size() - sent), 0);
        if (n <= 0) return fail("the git bridge hung up");
        sent += static_cast<size_t>(n);
    }
    auto code = getField(s), out = getField(s), err = getField(s);
    closesocket(s);
    if (!code || !out || !err) return fail("the git bridge hung up");
    if (topLevel && !out->empty()) {
        while (!out->empty() && out->back() == '\n') out->pop_back();
        *out = windowsPath(*out) + "\n";
    }
    writeAll(STD_OUTPUT_HANDLE, *out);
    writeAll(STD_ERROR_HANDLE, *err);
    return std::stoi(*code);
}
