// Packs a folder exactly as a deploy does and prints the archive's size; the archive is removed.
#include <iostream>

#include "deploy/pack.hpp"

using namespace brontavel;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bench_pack DIR\n";
        return 2;
    }
    Context ctx;
    auto a = pack(ctx, argv[1]);
    if (!a) {
        std::cerr << a.error().text << "\n";
        return 1;
    }
    std::cout << a->size << " bytes, " << a->count << " files\n";
    return 0;
}
