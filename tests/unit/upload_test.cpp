#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "deploy/upload.hpp"

namespace brontavel {

using namespace std::chrono_literals;

TEST(Progress, RedrawsAtMostEvery100msAndAlwaysAtTheEnd) {
    std::ostringstream err;
    progress bar(err, 2 * 1048576, 120);
    auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    bar.write(524288, t0);
    bar.write(1, t0 + 50ms);   // too soon
    bar.write(1, t0 + 100ms);  // not strictly more than 100 ms
    bar.write(1048576 - 2, t0 + 101ms);
    bar.write(524288, t0 + 102ms);  // the end always draws
    bar.done();
    std::string out = err.str();
    EXPECT_EQ(out,
              "\rUploading [███████·····················]  25% 512 KB / 2.0 MB\033[K"
              "\rUploading [█████████████████████·······]  75% 1.5 MB / 2.0 MB\033[K"
              "\rUploading [████████████████████████████] 100% 2.0 MB / 2.0 MB\033[K"
              "\r\033[K");
}

}  // namespace brontavel
