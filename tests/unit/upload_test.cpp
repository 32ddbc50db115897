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
              "\rUploading [███████·····················]  25% 512 KB / 2.0 MB"
              "\rUploading [█████████████████████·······]  75% 1.5 MB / 2.0 MB"
              "\rUploading [████████████████████████████] 100% 2.0 MB / 2.0 MB"
              "\r" +
                  std::string(61, ' ') + "\r");
}

TEST(Progress, SpacesCoverWhatALongerDrawingLeft) {
    std::ostringstream err;
    progress bar(err, 1048576, 120);
    auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    bar.write(1048575, t0);  // "1023 KB / 1.0 MB", then the shorter "1.0 MB / 1.0 MB"
    bar.write(1, t0 + 1s);
    std::string out = err.str();
    EXPECT_EQ(out.substr(out.rfind('\r')), "\rUploading [████████████████████████████] 100% 1.0 MB / 1.0 MB ");
}

}  // namespace brontavel
