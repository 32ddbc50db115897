/*
 * Converts with localtime_r, which fills this call's own struct, not a shared static one.
 */
#include "platform/clock.hpp"

namespace brontavel {

std::tm localTime(std::chrono::sys_seconds t) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace brontavel
