// PUTs a file to a storage address exactly as a deploy sends its archive.
#include <filesystem>
#include <iostream>
#include <sstream>

#include "deploy/upload.hpp"

using namespace brontavel;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench_put URL FILE\n";
        return 2;
    }
    std::filesystem::path path(argv[2]);
    // A bare file name has an empty parent path, so the current folder is opened instead;
    // "out/a.bin" opens "out" and then "a.bin" inside it.
    auto folder = FolderReader::open(path.parent_path().empty() ? "." : path.parent_path().string());
    // Each step hands on the error of the one before, so the one check of st reports the first
    // failure and also ensures that file holds a value when it is moved.
    auto file = folder ? folder->openFile(path.filename().string()) : Result<File>(fail(folder.error()));
    auto st = file ? file->status() : Result<FileStatus>(fail(file.error()));
    if (!st) {
        std::cerr << st.error().text << "\n";
        return 1;
    }
    archive a{.file = std::move(*file), .size = st->size};
    Context ctx;
    std::istringstream in;
    Io io{in, std::cout, std::cerr};
    auto http = newTransport();
    auto sent = putArchive(ctx, *http, io, argv[1], a);
    if (!sent) {
        std::cerr << sent.error().text << "\n";
        return 1;
    }
    return 0;
}
