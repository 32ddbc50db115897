#pragma once
// What a path names, and files read and written through a handle: the folder's files being packed
// (opened without following links) and the temporary upload archive. Paths are UTF-8, except the
// folder for a temporary file, which comes as tempDir() gives it.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/time.hpp"

namespace brontavel {

// A symlink also stands for any other link to elsewhere (a Windows junction).
enum class FileKind { missing, regular, directory, symlink, other };

// What tells two files apart on one computer (device and inode, or volume and file index).
struct FileId {
    uint64_t device = 0;
    uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};

struct FileStatus {
    FileKind kind = FileKind::missing;
    int64_t size = 0;
    Time modified;
    bool executable = false;  // any execute bit; never on Windows
    FileId id;
};

// What path names, following links; a path that is not there (or a dangling link) is missing.
Result<FileStatus> fileStatus(const std::string& path);
// What path names itself: a link is reported as a link.
Result<FileStatus> linkStatus(const std::string& path);

// An open file, closed when the handle goes; move-only.
// Reads and writes fail with the system's reason alone: the caller says what it was reading.
class File {
public:
    // A new file in dir named prefix + random letters + suffix, for reading and writing, that only this
    // user can open. It is deleted when closed (on Windows by the system, even if the process is killed).
    static Result<File> createTemp(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix);

    File() = default;
    File(File&& other) noexcept { *this = std::move(other); }
    File& operator=(File&& other) noexcept {
        std::swap(native_, other.native_);
        std::swap(path_, other.path_);
        std::swap(temporary_, other.temporary_);
        return *this;
    }
    ~File() { close(); }

    Result<FileStatus> status() const;
    // Reads at the current position; 0 at the end.
    Result<size_t> read(std::span<char> buffer);
    // Reads at offset, leaving the current position to read and write.
    Result<size_t> readAt(std::span<char> buffer, int64_t offset) const;
    // Writes all of bytes at the current position.
    Outcome write(std::string_view bytes);
    // The path it was opened or created with.
    const std::string& path() const { return path_; }

private:
    friend class FolderReader;
    File(intptr_t native, std::string path, bool temporary)
        : native_(native), path_(std::move(path)), temporary_(temporary) {}
    void close();

    intptr_t native_ = -1;  // a descriptor or a HANDLE; -1 (INVALID_HANDLE_VALUE) for none
    std::string path_;
    bool temporary_ = false;  // delete on close: POSIX unlinks path_, Windows asked for it at creation
};

// Deletes the temporary files still open, for an exit that skips their owners (a second Ctrl+C).
void removeTemporaryFiles();

// The files below a root folder, each reached one element at a time without following a link below
// root (root itself may be one), so no folder swapped for a link can lead outside it. The folders on
// the way to the last path asked for stay open, so paths asked for in sorted order cost the opening
// of the folders that change and of the file itself. Paths are "/"-separated and relative to root;
// a trailing "/" (git's way of naming a nested repository) names the folder itself. Move-only.
class FolderReader {
public:
    static Result<FolderReader> open(const std::string& root);

    FolderReader(FolderReader&& other) noexcept { *this = std::move(other); }
    FolderReader& operator=(FolderReader&& other) noexcept {
        std::swap(root_, other.root_);
        std::swap(held_, other.held_);
        return *this;
    }
    ~FolderReader() { release(0); }

    // What rel names itself: a link is a link, a link on the way counts as a link, and a way cut by a
    // missing element or a file counts as missing.
    Result<FileStatus> status(const std::string& rel);
    // rel for reading, reached as status reaches it, never through a link and without blocking on a
    // FIFO. Its path is root + "/" + rel.
    Result<File> openFile(const std::string& rel);

private:
    struct Held {
        std::string name;  // empty for the root
        intptr_t native;   // a descriptor or a HANDLE
    };
    // The folder holding rel's last element, or what cut the way to it.
    struct Reached {
        intptr_t folder = -1;
        FileKind cut = FileKind::directory;
        std::string_view last;
    };

    FolderReader(std::string root, intptr_t native) : root_(std::move(root)), held_{{"", native}} {}
    Result<Reached> reach(std::string_view rel);
    // The folder name inside parent, opened as itself to be held; where a link or anything but a
    // folder is there, no handle and what is there (symlink, or missing for anything else).
    static Result<Reached> openFolder(intptr_t parent, std::string_view name, const std::string& path);
    static void closeFolder(intptr_t native);
    // Closes the held folders from depth on.
    void release(size_t depth);

    std::string root_;
    std::vector<Held> held_;  // root first, then each folder on the way, each inside the one before
};

}  // namespace brontavel
