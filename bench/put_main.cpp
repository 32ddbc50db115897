// PUTs a file to a storage address exactly as a deploy sends its archive.
#include <fcntl.h>
#include <sys/stat.h>

#include <iostream>
#include <sstream>

#include "deploy/upload.hpp"

using namespace brontavel;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench_put URL FILE\n";
        return 2;
    }
    archive a;
    a.fd = open(argv[2], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (a.fd < 0 || fstat(a.fd, &st) != 0) {
        std::cerr << "can't open " << argv[2] << "\n";
        return 1;
    }
    a.size = st.st_size;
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
