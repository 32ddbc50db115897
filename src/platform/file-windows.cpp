/*
 * Reads file status, walks folders below a root and reads and writes files through Windows
 * handles, kept as intptr_t. Whole paths, the root's included, are opened with CreateFileW; names
 * below the root go through openInside, which uses NtCreateFile because it accepts a parent folder
 * handle. There a link is opened as itself and recognised by statusOf from the open handle, so the
 * thing checked is the thing opened. Errors from either interface end up as Win32 codes for
 * systemMessage.
 */
#include "platform/file.hpp"

#include "platform/owner-only-windows.hpp"
#include "platform/win32.hpp"

#include <winternl.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace brontavel {

namespace {

// Lets other programs read, write, rename or delete the file while it is open here.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take a 32-bit count.
constexpr size_t largestTransfer = size_t{1} << 30;

HANDLE handleOf(intptr_t native) { return reinterpret_cast<HANDLE>(native); }

Error pathError(const char* op, const std::string& path, DWORD code) {
    return errorf("%s %s: %s", op, path.c_str(), systemMessage(code).c_str());
}

Error reason(DWORD code) { return errorf("%s", systemMessage(code).c_str()); }

// The first code means that the last element is missing, the second that a folder before it is.
bool notThere(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

Time fromFileTime(FILETIME t) {
    // FILETIME counts 100 ns ticks from 1601-01-01.
    constexpr int64_t ticksTo1970 = 116444736000000000;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 bits is
    // undefined.
    auto ticks = static_cast<int64_t>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
    // For example, 116444736010000000 ticks are 10000000 past 1970, times 100 is 1000000000 ns, or
    // one second. Earlier times come out negative.
    return Time{std::chrono::nanoseconds{(ticks - ticksTo1970) * 100}};
}

// The status of an open handle, or the code of the call that failed.
std::expected<FileStatus, DWORD> statusOf(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandle(h, &info)) return std::unexpected(GetLastError());
    // The tag is asked for only when the attribute says there is one; otherwise it stays zero from
    // its initializer.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        !GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag))
        return std::unexpected(GetLastError());
    // Size and index arrive as two 32-bit halves: a high half of 1 and a low half of 5 make
    // 4294967301.
    return FileStatus{
        .kind = kindOf(info.dwFileAttributes, tag.ReparseTag),
        .size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow),
        .modified = fromFileTime(info.ftLastWriteTime),
        .id = {.device = info.dwVolumeSerialNumber,
               .index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow},
    };
}

// True for links and for other reparse points alike, so openFile rules out links first. A failed
// query counts as false.
bool isReparsePoint(HANDLE h) {
    FILE_BASIC_INFO info{};
    return GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) &&
           (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Opening for attributes alone is not stopped by other programs' sharing modes; backup semantics let
// folders be opened too.
Result<FileStatus> statusAt(const char* op, const std::string& path, DWORD flags) {
    // With flags 0 the system follows links; FILE_FLAG_OPEN_REPARSE_POINT opens the link itself.
    HANDLE h = CreateFileW(longPath(widen(path)).c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Read at once, since a later system call may overwrite it.
        DWORD code = GetLastError();
        if (notThere(code)) return FileStatus{};
        return fail(pathError(op, path, code));
    }
    auto st = statusOf(h);
    // Closing here loses no error: statusOf has already returned its code as a value.
    CloseHandle(h);
    if (!st) return fail(pathError(op, path, st.error()));
    return *st;
}

// A name inside the folder parent, opened as itself (a link is not followed but seen) unless through
// is set, or the NTSTATUS that refused it.
NTSTATUS openInside(HANDLE parent, std::string_view name, ACCESS_MASK access, ULONG share, ULONG options,
                    HANDLE& h, bool through = false) {
    std::wstring wide = widen(name);
    // Both lengths count bytes, not characters, and leave out the closing null: "src" gives 6.
    UNICODE_STRING text{.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t)),
                        .MaximumLength = static_cast<USHORT>(wide.size() * sizeof(wchar_t)),
                        .Buffer = wide.data()};
    OBJECT_ATTRIBUTES object;
    // The name is looked up relative to parent, ignoring case as Win32 paths do.
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
    // FILE_SYNCHRONOUS_IO_NONALERT makes the calls on this handle wait and gives it a file
    // position, which File::read and File::write rely on. It requires SYNCHRONIZE, so that is
    // added to whatever access the caller asks for.
    IO_STATUS_BLOCK io{};
    // Backup intent lets a folder be opened too, as FILE_FLAG_BACKUP_SEMANTICS does.
    return NtCreateFile(&h, access | SYNCHRONIZE, &object, &io, nullptr, 0, share, FILE_OPEN,
                        options | (through ? 0 : FILE_OPEN_REPARSE_POINT) | FILE_OPEN_FOR_BACKUP_INTENT |
                            FILE_SYNCHRONOUS_IO_NONALERT,
                        nullptr, 0);
}

std::wstring randomLetters(size_t n) {
    static constexpr wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, so drawing letters needs no lock.
    thread_local std::mt19937 random{std::random_device{}()};
    // The array holds 62 characters and a closing null, so its size is 63 and the highest index
    // drawn is 61.
    std::uniform_int_distribution<size_t> pick(0, std::size(letters) - 2);
    std::wstring out(n, L'\0');
    for (auto& c : out) c = letters[pick(random)];
    return out;
}

}  // namespace

Result<FileStatus> fileStatus(const std::string& path) { return statusAt("stat", path, 0); }

Result<FileStatus> linkStatus(const std::string& path) { return statusAt("lstat", path, FILE_FLAG_OPEN_REPARSE_POINT); }

Result<FolderReader> FolderReader::open(const std::string& root) {
    // The root itself may be a link: the user chose it.
    HANDLE h = CreateFileW(longPath(widen(root)).c_str(), FILE_READ_ATTRIBUTES | FILE_TRAVERSE | SYNCHRONIZE, shareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(pathError("open", root, GetLastError()));
    return FolderReader(root, reinterpret_cast<intptr_t>(h));
}

// A held folder is shared without delete, so it can't be renamed or swapped for a link meanwhile.
Result<FolderReader::Reached> FolderReader::openFolder(intptr_t parent, std::string_view name,
                                                       const std::string& path) {
    HANDLE h;
    NTSTATUS status = openInside(handleOf(parent), name, FILE_READ_ATTRIBUTES | FILE_TRAVERSE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, 0, h);
    if (!NT_SUCCESS(status)) {
        // The native call reports only through its NTSTATUS, not GetLastError, so the status is
        // translated before notThere and systemMessage can use it.
        DWORD code = RtlNtStatusToDosError(status);
        if (!notThere(code)) return fail(pathError("open", path, code));
        return Reached{.cut = FileKind::missing};
    }
    // openInside succeeds on files and links too; the kind decides whether the handle is kept.
    auto st = statusOf(h);
    if (!st) {
        CloseHandle(h);
        return fail(pathError("open", path, st.error()));
    }
    // The handle leaves here open and must later go to closeFolder; the other outcomes close it or
    // never had one.
    if (st->kind == FileKind::directory) return Reached{.folder = reinterpret_cast<intptr_t>(h)};
    CloseHandle(h);
    // If "a" is a plain file, "a/b" can't exist, so the way counts as missing.
    return Reached{.cut = st->kind == FileKind::symlink ? FileKind::symlink : FileKind::missing};
}

void FolderReader::closeFolder(intptr_t native) { CloseHandle(handleOf(native)); }

// Opening for attributes alone is not stopped by other programs' sharing modes.
Result<FileStatus> FolderReader::status(const std::string& rel) {
    auto at = reach(rel);
    if (!at) return fail(at.error());
    if (at->cut != FileKind::directory) return FileStatus{.kind = at->cut};
    HANDLE h;
    // Options of 0 allow files, folders and links alike, since each has a status to report.
    NTSTATUS status = openInside(handleOf(at->folder), at->last, FILE_READ_ATTRIBUTES, shareAll, 0, h);
    if (!NT_SUCCESS(status)) {
        DWORD code = RtlNtStatusToDosError(status);
        if (notThere(code)) return FileStatus{};
        return fail(pathError("lstat", root_ + "/" + rel, code));
    }
    auto st = statusOf(h);
    CloseHandle(h);
    if (!st) return fail(pathError("lstat", root_ + "/" + rel, st.error()));
    return *st;
}

Result<File> FolderReader::openFile(const std::string& rel) {
    std::string path = root_ + "/" + rel;
    auto at = reach(rel);
    if (!at) return fail(at.error());
    // A link on the way gives the same error as a link at the end does below.
    if (at->cut != FileKind::directory)
        return fail(pathError("open", path,
                              at->cut == FileKind::symlink ? ERROR_CANT_RESOLVE_FILENAME : ERROR_PATH_NOT_FOUND));
    HANDLE h;
    // FILE_NON_DIRECTORY_FILE makes the open fail on a folder. FILE_SEQUENTIAL_ONLY is a hint for
    // the cache that the file is read from front to back.
    NTSTATUS status = openInside(handleOf(at->folder), at->last, GENERIC_READ, shareAll,
                                 FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, h);
    if (!NT_SUCCESS(status)) return fail(pathError("open", path, RtlNtStatusToDosError(status)));
    // file owns h from here, so each return below closes it; h is still used for queries but must
    // not be closed by hand.
    File file(reinterpret_cast<intptr_t>(h), path, false);
    // A link is opened as itself, not followed; it is then refused.
    auto st = statusOf(h);
    if (!st) return fail(pathError("open", path, st.error()));
    if (st->kind == FileKind::symlink) return fail(pathError("open", path, ERROR_CANT_RESOLVE_FILENAME));
    if (!isReparsePoint(h)) return file;
    // Opened as itself, a placeholder such as an online-only OneDrive file reads as its reparse data:
    // it is opened again through its filter, and must still be the same file.
    // https://learn.microsoft.com/en-us/windows/win32/fileio/reparse-point-tags
    HANDLE content;
    // This open goes through whatever reparse point is there now, even a link put in place since
    // the first open. The checks on the first handle don't cover that, hence the comparison of ids
    // below.
    status = openInside(handleOf(at->folder), at->last, GENERIC_READ, shareAll,
                        FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, content, true);
    if (!NT_SUCCESS(status)) return fail(pathError("open", path, RtlNtStatusToDosError(status)));
    File reopened(reinterpret_cast<intptr_t>(content), path, false);
    auto again = statusOf(content);
    if (!again) return fail(pathError("open", path, again.error()));
    // file still holds the first handle open while the two ids are compared.
    if (again->id != st->id) return fail(errorf("%s changed while it was being opened", path.c_str()));
    // The caller gets the handle that reads the content; the first is closed as file goes out of
    // scope.
    return reopened;
}

Result<File> File::createTemp(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix) {
    // The X's stand in the error message only, for a failure before any letters are drawn.
    std::filesystem::path path = dir / (widen(prefix) + L"XXXXXX" + widen(suffix));
    auto security = ownerOnlyDescriptor(false);
    if (!security) return fail(errorf("create %s: %s", narrow(path.native()).c_str(), security.error().text.c_str()));
    // attributes only points at the descriptor, so security has to outlive the CreateFileW calls
    // in the loop.
    SECURITY_ATTRIBUTES attributes{.nLength = sizeof attributes, .lpSecurityDescriptor = security->get()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = dir / (widen(prefix) + randomLetters(6) + widen(suffix));
        // Not shared, and deleted by the system when the last handle goes, however the process ends.
        HANDLE h = CreateFileW(longPath(path.native()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, &attributes,
                               CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) return File(reinterpret_cast<intptr_t>(h), narrow(path.native()), true);
        // CREATE_NEW refuses a name that is taken, and only that is worth another draw. Other
        // errors are returned at once, and so is a taken name on the hundredth attempt, number 99.
        if (DWORD code = GetLastError(); code != ERROR_FILE_EXISTS || attempt == 99)
            return fail(pathError("create", narrow(path.native()), code));
    }
    return fail(pathError("create", narrow(path.native()), ERROR_FILE_EXISTS));
}

// A temporary file was opened with FILE_FLAG_DELETE_ON_CLOSE: closing it deletes it.
void File::close() {
    // Holds for a default File, one that was moved from, and one already closed, so the destructor
    // may call this again.
    if (handleOf(native_) == INVALID_HANDLE_VALUE) return;
    CloseHandle(handleOf(native_));
    native_ = -1;
}

Result<FileStatus> File::status() const {
    auto st = statusOf(handleOf(native_));
    if (!st) return fail(pathError("stat", path_, st.error()));
    return *st;
}

Result<size_t> File::read(std::span<char> buffer) {
    DWORD n = 0;
    // A buffer above 1 GiB is filled only in part, so the count returned matters and the caller
    // has to read on.
    if (!ReadFile(handleOf(native_), buffer.data(), static_cast<DWORD>(std::min(buffer.size(), largestTransfer)), &n,
                  nullptr))
        return fail(reason(GetLastError()));
    return n;
}

Result<size_t> File::readAt(std::span<char> buffer, int64_t offset) const {
    HANDLE h = handleOf(native_);
    // A positional read moves a synchronous handle's position too; put it back afterwards.
    LARGE_INTEGER here{};
    // Moving by zero from the current position changes nothing and only reports it.
    if (!SetFilePointerEx(h, LARGE_INTEGER{}, &here, FILE_CURRENT)) return fail(reason(GetLastError()));
    OVERLAPPED at{};
    // Offset 4294967301 splits into a low half of 5 and a high half of 1.
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD n = 0;
    bool ok = ReadFile(h, buffer.data(), static_cast<DWORD>(std::min(buffer.size(), largestTransfer)), &n, &at);
    // Saved before the position is restored, as that call may overwrite the last error.
    DWORD code = GetLastError();
    SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
    // With an OVERLAPPED, a read starting at or past the end fails with ERROR_HANDLE_EOF instead
    // of giving 0 bytes. It is turned into 0, so readAt reports the end as read does.
    if (!ok && code != ERROR_HANDLE_EOF) return fail(reason(code));
    return ok ? n : 0;
}

Outcome File::write(std::string_view bytes) {
    // Bytes go out in pieces of at most 1 GiB: 2.5 GiB takes three calls if each piece is written
    // whole.
    for (size_t done = 0; done < bytes.size();) {
        DWORD n = 0;
        if (!WriteFile(handleOf(native_), bytes.data() + done,
                       static_cast<DWORD>(std::min(bytes.size() - done, largestTransfer)), &n, nullptr))
            return fail(reason(GetLastError()));
        done += n;
    }
    return {};
}

}  // namespace brontavel
