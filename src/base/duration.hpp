#pragma once
// Durations written as people and Go programs write them: "90s", "1h30m", "1.5h", "250ms".
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brontavel {

using Duration = std::chrono::nanoseconds;

std::optional<Duration> parseDuration(std::string_view text);
// The shortest standard form: "1h0m0s", "30m0s", "1.5s", "250ms", "0s".
std::string formatDuration(Duration d);

}  // namespace brontavel
