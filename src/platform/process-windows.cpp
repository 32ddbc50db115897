#include "platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/arguments-windows.hpp"
#include "platform/system.hpp"
#include "platform/win32.hpp"

namespace brontavel {

namespace {

bool isFile(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The program's file, looked up on PATH only: CreateProcess would also try the current folder,
// where a folder being deployed could hold a "git.exe". Batch files are left out, since cmd.exe
// splits their arguments by rules of its own.
std::wstring findProgram(const std::string& name) {
    std::wstring program = widen(name);
    if (program.find_first_of(L"\\/:") != std::wstring::npos) return program;
    bool hasExtension = program.find(L'.') != std::wstring::npos;
    std::wstring path = widen(getEnv("PATH"));
    for (size_t start = 0; start <= path.size();) {
        size_t end = std::min(path.find(L';', start), path.size());
        std::wstring dir = path.substr(start, end - start);
        start = end + 1;
        std::erase(dir, L'"');
        if (dir.empty()) continue;
        if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
        for (const wchar_t* extension : {L"", L".com", L".exe"}) {
            if (hasExtension != (*extension == L'\0')) continue;
            if (std::wstring candidate = dir + program + extension; isFile(candidate)) return candidate;
        }
    }
    return {};
}

// Our environment block less the token: git and the browser have no use for it.
std::wstring childEnvironment() {
    std::wstring block;
    wchar_t* all = GetEnvironmentStringsW();
    for (const wchar_t* e = all; e && *e; e += wcslen(e) + 1)
        if (_wcsnicmp(e, L"BRONTAVEL_TOKEN=", 16) != 0) block.append(e).push_back(L'\0');
    if (all) FreeEnvironmentStringsW(all);
    block.push_back(L'\0');
    return block;
}

HANDLE openNul(DWORD access) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
}

// Starts argv with standard input from NUL, standard output to out and standard error to err (each
// NUL when null). The child inherits those three handles and no other, so a pipe made at the same
// time for another child is not held open by this one.
HANDLE spawn(const std::vector<std::string>& argv, const std::string& dir, HANDLE out, HANDLE err, DWORD flags) {
    std::wstring program = argv.empty() ? std::wstring() : findProgram(argv[0]);
    if (program.empty()) return nullptr;
    HANDLE in = openNul(GENERIC_READ), nulOut = nullptr, nulErr = nullptr;
    if (out == nullptr) out = nulOut = openNul(GENERIC_WRITE);
    if (err == nullptr) err = nulErr = openNul(GENERIC_WRITE);
    HANDLE inherited[] = {in, out, err};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributeList(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeList.data());
    PROCESS_INFORMATION process{};
    bool ready = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                 InitializeProcThreadAttributeList(attributes, 1, 0, &size);
    if (ready) {
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = in;
        startup.StartupInfo.hStdOutput = out;
        startup.StartupInfo.hStdError = err;
        startup.lpAttributeList = attributes;
        std::wstring line = joinArguments(argv);
        std::wstring wideDir = widen(dir);
        std::wstring environment = childEnvironment();
        if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                       nullptr, nullptr) ||
            !CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                            flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                            wideDir.empty() ? nullptr : wideDir.c_str(), &startup.StartupInfo, &process))
            process.hProcess = nullptr;
        DeleteProcThreadAttributeList(attributes);
    }
    for (HANDLE h : {in, nulOut, nulErr})
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (process.hThread) CloseHandle(process.hThread);
    return process.hProcess;
}

}  // namespace

std::optional<std::string> runCapture(const std::vector<std::string>& argv, const std::string& dir) {
    return runCapture(Context{}, argv, dir);
}

// The console's Ctrl+C, Ctrl+Break and close events, the only ones that cancel a run here, reach the
// child as well and end it as they end us; TerminateProcess could leave git's lock files behind.
std::optional<std::string> runCapture(const Context& ctx, const std::vector<std::string>& argv,
                                      const std::string& dir) {
    ChildRun run = runChild(ctx, argv, dir);
    if (!run.succeeded) return std::nullopt;
    return std::move(run.out);
}

ChildRun runChild(const Context& /*ctx*/, const std::vector<std::string>& argv, const std::string& dir) {
    ChildRun run;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inheritable, 0)) return run;
    if (!CreatePipe(&errRead, &errWrite, &inheritable, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return run;
    }
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE child = spawn(argv, dir, outWrite, errWrite, 0);
    CloseHandle(outWrite);  // so the reads end when the child's copies close
    CloseHandle(errWrite);
    auto readAll = [](HANDLE from, std::string& into, size_t limit) {
        char buffer[65536];
        DWORD n = 0;
        while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0)
            if (into.size() < limit) into.append(buffer, n);
    };
    if (child) {
        // Standard error on a thread of its own, so a child that fills one pipe never stalls.
        std::thread errors(readAll, errRead, std::ref(run.errors), size_t{65536});
        readAll(outRead, run.out, std::string::npos);
        errors.join();
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    if (!child) return run;
    run.started = true;
    WaitForSingleObject(child, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(child, &code);
    CloseHandle(child);
    run.succeeded = code == 0;
    return run;
}

void startDetached(const std::vector<std::string>& argv) {
    // Without our console and in a group of its own, so our Ctrl+C does not reach it.
    if (HANDLE child = spawn(argv, {}, nullptr, nullptr, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP))
        CloseHandle(child);
}

}  // namespace brontavel
