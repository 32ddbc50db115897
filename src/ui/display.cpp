/*
 * Turns statuses, times, sizes, file names and progress into the text that commands print. Log
 * lines, names and service text are escaped or quoted depending on the terminal flag, while colour
 * comes from paint and so follows its shared switch. Clock texts are cached per second, in
 * localClock for each thread and in LogClock for each object.
 */
#include "ui/display.hpp"

#include "base/text.hpp"
#include "platform/clock.hpp"
#include "ui/color.hpp"

namespace brontavel {

std::string shown(std::string_view text, bool terminal) { return terminal ? terminalSafe(text) : std::string(text); }

std::string shownName(std::string_view name, bool terminal) {
    bool plain = name.find_first_of("\n\r") == std::string_view::npos;
    // A length of 0 counts as not plain, and that also ends the loop, which would otherwise stay
    // at the same i.
    for (size_t i = 0; plain && terminal && i < name.size();) {
        char32_t cp = 0;
        size_t len = sequenceLength(name, i, &cp);
        plain = len > 0 && isPrintable(cp);
        i += len;
    }
    return plain ? std::string(name) : quote(name);
}

void appendShownLog(std::string& out, std::string_view line, bool terminal) {
    if (terminal) appendTerminalSafe(out, line, true);
    else out.append(line);
}

std::string statusText(std::string_view status) {
    if (status == "error") return red("● Error");
    if (status == "ready") return green("● Ready");
    if (status == "queued") return dim("○ Queued");
    if (status == "building") return yellow("◐ Building");
    if (status == "canceled") return dim("○ Canceled");
    if (status == "deploying") return cyan("◑ Deploying");
    return std::string(status);
}

// Units are cut, not rounded: 119 seconds is 1m ago, 47 hours stays 47h ago and 48 hours becomes
// 2d ago. A time after now gives a negative difference, hence just now.
std::string ago(Time when, Time now) {
    using namespace std::chrono;
    auto d = floor<seconds>(now) - floor<seconds>(when);  // in nanoseconds it can overflow
    if (d < minutes{1}) return "just now";
    if (d < hours{1}) return format("%lldm ago", static_cast<long long>(duration_cast<minutes>(d).count()));
    auto h = static_cast<long long>(duration_cast<hours>(d).count());
    if (d < hours{48}) return format("%lldh ago", h);
    return format("%lldd ago", h / 24);
}

std::string ago(Time when) { return ago(when, std::chrono::system_clock::now()); }

std::string trunc(std::string_view text, size_t n) {
    std::string line = replaceAll(text, "\n", " ");
    if (codePoints(line) <= n) return line;
    // One code point is kept for the ellipsis, so n has to be at least 1.
    return std::string(firstCodePoints(line, n - 1)) + "…";
}

std::string shortRef(std::string_view text) { return std::string(text.substr(0, 7)); }

std::string mb(int64_t bytes) {
    if (bytes >= 1048576) return format("%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return format("%lld KB", static_cast<long long>(std::max<int64_t>(1, bytes / 1024)));
}

// For Uploading in 80 columns the fixed part is 9 + 8, leaving room for 62; sizes of 15 characters
// and a space bring it to 46, and the bar stops at 28. In 40 columns the room is 22 and sizes
// would leave 6, under 10, so they go and the bar gets 22.
std::string progressLine(std::string_view label, int64_t done, int64_t total, int columns) {
    constexpr int widest = 28, narrowest = 10;
    double fraction = static_cast<double>(done) / static_cast<double>(total > 0 ? total : 1);
    std::string sizes = mb(done) + " / " + mb(total);
    int fixed = static_cast<int>(codePoints(label)) + static_cast<int>(std::string_view(" [] 100%").size());
    int room = columns - 1 - fixed;
    bool showSizes = room - 1 - static_cast<int>(sizes.size()) >= narrowest;
    if (showSizes) room -= 1 + static_cast<int>(sizes.size());
    if (room < narrowest) return "";
    int width = std::min(room, widest);
    int filled = static_cast<int>(width * fraction);
    std::string bar;
    for (int i = 0; i < width; ++i) bar += i < filled ? "█" : "·";
    std::string line = format("%s [%s] %3.0f%%", std::string(label).c_str(), bar.c_str(), 100 * fraction);
    // Colour is added after the measuring, as its sequences take no columns.
    return showSizes ? line + " " + dim(sizes) : line;
}

std::string localClock(Time t) {
    auto seconds = std::chrono::floor<std::chrono::seconds>(t);
    // Log lines come in bursts within one second; converting each anew is the costly part.
    thread_local std::chrono::sys_seconds lastSeconds{std::chrono::seconds{-1}};
    thread_local std::string lastText;
    if (seconds == lastSeconds) return lastText;
    std::tm local = localTime(seconds);
    lastSeconds = seconds;
    lastText = format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return lastText;
}

// The reference is to text_, which a call for another second overwrites.
const std::string& LogClock::at(Time t) {
    if (auto second = std::chrono::floor<std::chrono::seconds>(t); second != second_) {
        second_ = second;
        text_ = dim(localClock(t));
    }
    return text_;
}

}  // namespace brontavel
