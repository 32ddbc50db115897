/*
 * Converts with localtime_s, whose Windows form takes the result struct first, then the time.
 */
#include "platform/clock.hpp"

namespace brontavel {

std::tm localTime(std::chrono::sys_seconds t) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_s(&local, &seconds);
    return local;
}

}  // namespace brontavel
