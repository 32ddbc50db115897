/*
 * Reads, replaces and deletes files, makes folders and looks up paths through Win32 calls. Whether
 * something is a regular file is judged on the opened handle, so the answer holds for what is then
 * read. A replacement runs in a fixed order: resolve the links and choose the access list, fill a
 * temporary file beside the target, flush and close it, then move it over the target. File modes
 * turn into security descriptors, which must outlive the calls that borrow them.
 */
#include "platform/files.hpp"

#include <windows.h>
// after windows.h, which it needs
#include <aclapi.h>

#include <algorithm>
#include <optional>
#include <random>

#include "platform/owner-only-windows.hpp"
#include "platform/system.hpp"
#include "platform/temp_name.hpp"
#include "platform/win32.hpp"

namespace brontavel {

namespace fs = std::filesystem;

namespace {

Error systemError(const char* op, const fs::path& path, DWORD code) {
    return errorf("%s %s: %s", op, narrow(path.native()).c_str(), systemMessage(code).c_str());
}

// A path that names its folder as "C:\a\b", without the trailing separator (the root keeps its own).
fs::path withoutTrailingSeparator(fs::path path) {
    // "C:\a\" has no file name and becomes "C:\a". "C:\" equals its own root path and stays, since
    // "C:" alone would mean the current folder of that drive.
    if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
    return path;
}

// A mode that leaves out the group and others stands for "this user only"; other modes leave the
// parent folder's defaults (a null descriptor).
Result<SecurityDescriptor> securityFor(fs::perms mode, bool folder, const fs::path& path) {
    if ((mode & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) return SecurityDescriptor{};
    auto descriptor = ownerOnlyDescriptor(folder);
    if (!descriptor)
        return fail(errorf("protect %s: %s", narrow(path.native()).c_str(), descriptor.error().text.c_str()));
    return descriptor;
}

Error notRegular(const fs::path& path) { return errorf("%s is not a regular file", narrow(path.native()).c_str()); }

// GetFileType counts folders as disk files as well, so the attributes have to rule them out; pipes
// and consoles already fail the first test. info is read last because the call before it fills it.
bool isRegularFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What a write to path replaces: the file at the end of its links (path itself when nothing is
// there yet) and the access list that file has now.
struct Existing {
    fs::path target;
    // Empty when the file couldn't be opened or its list couldn't be read; writeFileAtomic then
    // goes by the mode.
    std::optional<SecurityDescriptor> security;
};

Result<Existing> openExisting(const fs::path& path) {
    // READ_CONTROL is enough to read the access list. Without backup semantics a folder would fail
    // to open and pass for a path with nothing there.
    HANDLE file = CreateFileW(longPath(path.native()).c_str(), READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Existing{path, std::nullopt};
    auto closing = [file](Result<Existing> result) {
        CloseHandle(file);
        return result;
    };
    if (!isRegularFile(file)) return closing(fail(notRegular(path)));
    Existing found{path, std::nullopt};
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    // The call returns the length without the terminator when the name fits, else the size it
    // needs with the terminator. A name of 300 characters answers 301 to the first buffer of 260,
    // then 300 after the resize, which the test below accepts.
    if (n >= final.size()) {
        final.resize(n);
        n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    }
    if (n > 0 && n < final.size()) found.target = final.substr(0, n);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                        &descriptor) == ERROR_SUCCESS)
        found.security = SecurityDescriptor(descriptor);
    return closing(std::move(found));
}

// Moves from over to. A virus scanner, the search indexer or an editor may hold the target open
// for a moment; the move is tried again for about a second before it counts as failed.
// https://learn.microsoft.com/en-us/windows/win32/api/winbase/nf-winbase-movefileexw
DWORD replaceFile(const std::wstring& from, const std::wstring& to) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return ERROR_SUCCESS;
        DWORD code = GetLastError();
        // Attempts 0 to 20 make 21 tries with 20 sleeps of 50 ms between them. Other codes, such
        // as a missing folder, return at once.
        if ((code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) || attempt == 20) return code;
        Sleep(50);
    }
}

}  // namespace

Result<fs::path> configDir() {
    std::string dir = getEnv("AppData");
    if (dir.empty()) return fail(errorf("%%AppData%% is not defined"));
    return fs::path(widen(dir));
}

Result<fs::path> currentDir() {
    // Without a buffer the call answers the size including the terminator, and the second call the
    // length without it: 5 and then 4 for "C:\a".
    std::wstring dir(GetCurrentDirectoryW(0, nullptr), L'\0');
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
    if (n == 0 || n >= dir.size()) return fail(errorf("getwd: %s", systemMessage(GetLastError()).c_str()));
    dir.resize(n);
    return withoutTrailingSeparator(dir);
}

std::optional<fs::path> realPath(const fs::path& path) {
    HANDLE h = CreateFileW(longPath(path.native()).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring name(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    if (n >= name.size()) {
        name.resize(n);
        n = GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= name.size()) return std::nullopt;
    name.resize(n);
    // The answer is in the long form: "\\?\C:\a" or "\\?\UNC\server\share\a".
    if (name.starts_with(L"\\\\?\\UNC\\")) return fs::path(L"\\\\" + name.substr(8));
    // The UNC form starts with these four characters too, so it has to be tested first.
    if (name.starts_with(L"\\\\?\\")) return fs::path(name.substr(4));
    return fs::path(name);
}

fs::path tempDir() {
    std::wstring dir(MAX_PATH + 1, L'\0');
    DWORD n = GetTempPathW(static_cast<DWORD>(dir.size()), dir.data());
    if (n > dir.size()) {
        dir.resize(n);
        n = GetTempPathW(static_cast<DWORD>(dir.size()), dir.data());
    }
    // A result of 0, or one that still doesn't fit, gives an empty path, as this function has no
    // error to return.
    dir.resize(n < dir.size() ? n : 0);
    return withoutTrailingSeparator(dir);
}

Result<std::string> readFile(const fs::path& path) {
    // Folders open too (backup semantics), so they are told apart from files that cannot be opened.
    HANDLE file = CreateFileW(longPath(path.native()).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(systemError("open", path, GetLastError()));
    // The argument is built before the lambda runs, so a GetLastError inside it is read before
    // CloseHandle can change it.
    auto closing = [file](Result<std::string> result) {
        CloseHandle(file);
        return result;
    };
    auto tooBig = [&] { return fail(errorf("%s is larger than 1 MiB", narrow(path.native()).c_str())); };
    if (!isRegularFile(file)) return closing(fail(notRegular(path)));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return closing(fail(systemError("stat", path, GetLastError())));
    if (size.QuadPart > ownFileLimit) return closing(tooBig());
    std::string content;
    char buffer[65536];
    DWORD n = 0;
    // A successful read of 0 bytes marks the end. The size found above isn't relied on, as sharing
    // lets other programs write to the file during the loop.
    while (true) {
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr))
            return closing(fail(systemError("read", path, GetLastError())));
        if (n == 0) break;
        content.append(buffer, n);
        if (content.size() > static_cast<size_t>(ownFileLimit)) return closing(tooBig());  // it grew meanwhile
    }
    return closing(content);
}

Outcome makeDirs(const fs::path& dir, fs::perms mode) {
    if (dir.empty()) return {};
    DWORD attributes = GetFileAttributesW(longPath(dir.native()).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
        return fail(systemError("mkdir", dir, ERROR_DIRECTORY));
    }
    // CreateDirectoryW makes one level only, so parents come first. With "C:\a\b" and "C:\a" both
    // missing, the calls climb to "C:\", which exists, then make "C:\a" and "C:\a\b" on the way
    // back. For a relative "a" the parent is empty, which ends the recursion above.
    if (dir.has_relative_path() && dir.parent_path() != dir)
        if (auto s = makeDirs(dir.parent_path(), mode); !s) return s;
    auto descriptor = securityFor(mode, true, dir);
    if (!descriptor) return fail(descriptor.error());
    SECURITY_ATTRIBUTES security{sizeof security, descriptor->get(), FALSE};
    // Another process may have made the folder since the check above; that counts as success.
    if (!CreateDirectoryW(longPath(dir.native()).c_str(), &security) && GetLastError() != ERROR_ALREADY_EXISTS)
        return fail(systemError("mkdir", dir, GetLastError()));
    return {};
}

Outcome makePrivateDir(const fs::path& dir) {
    if (auto made = makeDirs(dir, fs::perms::owner_all); !made) return made;
    // A folder that was already there and lets others in gets the owner-only list a new one has.
    auto ownerOnly = isOwnerOnly(dir.native());
    if (!ownerOnly) return fail(errorf("protect %s: %s", narrow(dir.native()).c_str(), ownerOnly.error().text.c_str()));
    if (*ownerOnly) return {};
    auto descriptor = securityFor(fs::perms::owner_all, true, dir);
    if (!descriptor) return fail(descriptor.error());
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // dacl points into the descriptor's memory, so descriptor has to stay alive until
    // SetNamedSecurityInfoW has run.
    GetSecurityDescriptorDacl(descriptor->get(), &present, &dacl, &defaulted);
    std::wstring name = longPath(dir.native());
    // The protected flag cuts the folder off from its parent; without it the parent's inheritable
    // entries would be merged back in.
    DWORD code = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, dacl, nullptr);
    if (code != ERROR_SUCCESS) return fail(systemError("protect", dir, code));
    return {};
}

Outcome writeFileAtomic(const fs::path& path, std::string_view content, fs::perms mode) {
    auto existing = openExisting(path);
    if (!existing) return fail(existing.error());
    fs::path target = existing->target;
    // A file we make owner-only always is; otherwise a replaced file keeps the access it had.
    bool ownerOnly = (mode & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
    auto descriptor = !ownerOnly && existing->security ? Result<SecurityDescriptor>(std::move(*existing->security))
                                                       : securityFor(mode, false, path);
    if (!descriptor) return fail(descriptor.error());
    SECURITY_ATTRIBUTES security{sizeof security, descriptor->get(), FALSE};
    // A random name beside the target, made only if it is new (as mkstemp does).
    thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Starts as the collision code so that the loop is entered. After that only a name already
    // taken leads to another try, up to 100 in all.
    DWORD code = ERROR_FILE_EXISTS;
    std::string name = pathText(target.filename());
    sweepTempFiles(target.parent_path(), name);
    for (int attempt = 0; attempt < 100 && code == ERROR_FILE_EXISTS; ++attempt) {
        temp = target.parent_path() / utf8Path(tempNameFor(name, random()));
        file = CreateFileW(longPath(temp.native()).c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        code = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    if (file == INVALID_HANDLE_VALUE) return fail(systemError("open", path, code));
    // The handle is closed first: the file was opened without sharing, so deleting it while open
    // would be refused.
    auto abandon = [&](const char* op, DWORD failure) {
        CloseHandle(file);
        DeleteFileW(longPath(temp.native()).c_str());
        return fail(systemError(op, path, failure));
    };
    // WriteFile counts in a DWORD, so content goes out in pieces of at most 1 MiB: 2.5 MiB takes
    // 1, 1 and 0.5. done advances by what was written, not by what was asked. Empty content skips
    // the loop and leaves an empty file.
    for (size_t done = 0; done < content.size();) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
        if (!WriteFile(file, content.data() + done, want, &n, nullptr)) return abandon("write", GetLastError());
        done += n;
    }
    // Flushed before the move, so that the target's name doesn't come to stand for data that
    // hasn't reached the disk.
    if (!FlushFileBuffers(file)) return abandon("write", GetLastError());
    // Has to be closed by now, as the unshared handle would block the move.
    CloseHandle(file);
    std::wstring from = longPath(temp.native()), to = longPath(target.native());
    // A read-only file is replaced too, as a rename does on POSIX; Windows refuses while the flag is on.
    if (DWORD old = GetFileAttributesW(to.c_str()); old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(to.c_str(), old & ~FILE_ATTRIBUTE_READONLY);
    if (code = replaceFile(from, to); code != ERROR_SUCCESS) {
        DeleteFileW(from.c_str());
        return fail(systemError("rename", path, code));
    }
    return {};
}

Outcome writeToStream(const fs::path& path, std::string_view content) {
    // OPEN_EXISTING makes a missing name an error rather than a new file, and without backup
    // semantics a folder doesn't open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(systemError("open", path, GetLastError()));
    auto closing = [file](Outcome outcome) {
        CloseHandle(file);
        return outcome;
    };
    // Checked on what was opened: a file put there meanwhile is never written into in place.
    if (GetFileType(file) == FILE_TYPE_DISK)
        return closing(fail(errorf("%s is no device or pipe", narrow(path.native()).c_str())));
    // Goes out in pieces as in writeFileAtomic, but what was written before a failure can't be
    // taken back.
    for (size_t done = 0; done < content.size();) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
        if (!WriteFile(file, content.data() + done, want, &n, nullptr))
            return closing(fail(systemError("write", path, GetLastError())));
        done += n;
    }
    return closing({});
}

Outcome removeFile(const fs::path& path) {
    if (DeleteFileW(longPath(path.native()).c_str())) return {};
    DWORD code = GetLastError();
    // The second code means that a folder on the way is missing, so the file can't be there
    // either.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    return fail(systemError("remove", path, code));
}

}  // namespace brontavel
