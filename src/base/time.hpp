#pragma once
// Points in time as the service writes them (RFC 3339).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brontavel {

using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

// Accepts "2024-05-01T10:00:00Z", with or without a fraction and with any offset. A time before
// 1677 or after 2262 gives Time::min() or Time::max().
std::optional<Time> parseRfc3339(std::string_view text);
// UTC, fraction trimmed of trailing zeros: "2024-05-01T10:00:00.5Z".
std::string formatRfc3339(Time t);

}  // namespace brontavel
