#pragma once
// The computer's time zone.
#include <chrono>
#include <ctime>

namespace brontavel {

// t broken down in the local time zone (on POSIX, TZ is honoured).
std::tm localTime(std::chrono::sys_seconds t);

}  // namespace brontavel
