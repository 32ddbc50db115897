#include "platform/dir.hpp"

#include "platform/win32.hpp"

namespace brontavel {

namespace {

// Everything in dir. The long form keeps a doubled separator as part of the name.
std::wstring pattern(const std::string& dir) {
    std::wstring all = longPath(widen(dir));
    if (!all.ends_with(L'\\')) all += L'\\';
    return all + L'*';
}

}  // namespace

Result<std::vector<DirEntry>> listDir(const std::string& dir) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(pattern(dir).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        return fail(errorf("open %s: %s", dir.c_str(), systemMessage(code).c_str()));
    }
    std::vector<DirEntry> entries;
    do {
        std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        // For a reparse point, dwReserved0 holds its tag.
        entries.push_back({narrow(name), kindOf(data.dwFileAttributes, data.dwReserved0)});
    } while (FindNextFileW(find, &data));
    DWORD code = GetLastError();
    FindClose(find);
    if (code != ERROR_NO_MORE_FILES) return fail(errorf("read %s: %s", dir.c_str(), systemMessage(code).c_str()));
    return entries;
}

}  // namespace brontavel
