// Packs a folder exactly as a deploy does and prints the archive's size; the archive is removed,
// after a copy to COPY when given (to compare archives byte for byte).
#include <fstream>
#include <iostream>

#include "deploy/pack.hpp"

using namespace brontavel;

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: bench_pack DIR [COPY]\n";
        return 2;
    }
    Context ctx;
    auto a = pack(ctx, argv[1]);
    if (!a) {
        std::cerr << a.error().text << "\n";
        return 1;
    }
    if (argc == 3) {
        std::ofstream copy(argv[2], std::ios::binary);
        std::string buffer(1 << 20, '\0');
        for (int64_t at = 0; at < a->size;) {
            auto n = a->file.readAt(buffer, at);
            if (!n || *n == 0) {
                std::cerr << "reading the archive failed\n";
                return 1;
            }
            copy.write(buffer.data(), static_cast<std::streamsize>(*n));
            at += static_cast<int64_t>(*n);
        }
        if (!copy.flush()) {
            std::cerr << "writing " << argv[2] << " failed\n";
            return 1;
        }
    }
    std::cout << a->size << " bytes, " << a->count << " files\n";
    return 0;
}
