/*
 * Turns duration text into a signed count of nanoseconds and back. Parsing strips an optional
 * sign, then adds up number-and-unit groups in an unsigned total, giving nothing for malformed
 * text or a total that doesn't fit. Formatting uses one unit below a second and hours, minutes and
 * seconds from there on, in a form that can be parsed again.
 */
#include "base/duration.hpp"

#include <cstdint>
#include <limits>

namespace brontavel {

namespace {

struct Unit {
    std::string_view name;
    uint64_t nanos;
};

// Microseconds are listed twice because two code points look alike: the micro sign and the Greek
// mu.
constexpr Unit units[] = {
    {"ns", 1},       {"us", 1000},      {"µs", 1000},       {"μs", 1000},
    {"ms", 1000000}, {"s", 1000000000}, {"m", 60000000000}, {"h", 3600000000000},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Duration> parseDuration(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Zero is the one number accepted without a unit; the sign is already gone, so "-0" passes
    // too.
    if (s == "0") return Duration{0};
    if (s.empty()) return std::nullopt;
    // A negative duration reaches one further, as int64_t does.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + negative;
    uint64_t total = 0;
    while (!s.empty()) {
        uint64_t whole = 0, fraction = 0, scale = 1;
        size_t i = 0;
        bool digits = false;
        for (; i < s.size() && isDigit(s[i]); ++i, digits = true) {
            auto digit = static_cast<uint64_t>(s[i] - '0');
            // Tests before multiplying, so whole * 10 + digit can't pass limit or wrap.
            if (whole > (limit - digit) / 10) return std::nullopt;
            whole = whole * 10 + digit;
        }
        if (i < s.size() && s[i] == '.') {
            for (++i; i < s.size() && isDigit(s[i]); ++i, digits = true) {
                if (scale > limit / 10) continue;  // digits beyond precision are dropped
                fraction = fraction * 10 + static_cast<uint64_t>(s[i] - '0');
                scale *= 10;
            }
        }
        if (!digits) return std::nullopt;
        size_t unitEnd = i;
        while (unitEnd < s.size() && s[unitEnd] != '.' && !isDigit(s[unitEnd])) ++unitEnd;
        std::string_view name = s.substr(i, unitEnd - i);
        const Unit* unit = nullptr;
        for (const Unit& u : units)
            if (u.name == name) unit = &u;
        if (unit == nullptr) return std::nullopt;
        if (whole > limit / unit->nanos) return std::nullopt;
        uint64_t value = whole * unit->nanos;
        // For "1.5h", fraction is 5 and scale 10, so 5 * 3600000000000 / 10 adds 1800000000000 to
        // the whole hour; anything under a nanosecond is cut off.
        value += static_cast<uint64_t>(static_cast<long double>(fraction) * unit->nanos / scale);
        if (value > limit - total) return std::nullopt;
        total += value;
        s.remove_prefix(unitEnd);
    }
    // 0 - total wraps to the two's complement, which also yields the lowest int64_t, whose
    // magnitude has no positive counterpart.
    return Duration{static_cast<int64_t>(negative ? 0 - total : total)};
}

namespace {

// Writes v / 10^precision with trailing zeros (and a bare point) dropped.
std::string fixed(uint64_t v, int precision) {
    std::string digits = std::to_string(v);
    if (precision == 0) return digits;
    // Leaves at least one digit before the point: 0 at precision 9 is padded to ten zeros and
    // comes out as "0".
    if (digits.size() <= static_cast<size_t>(precision))
        digits.insert(0, static_cast<size_t>(precision) + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(precision));
    std::string frac = digits.substr(digits.size() - static_cast<size_t>(precision));
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    return frac.empty() ? whole : whole + "." + frac;
}

}  // namespace

std::string formatDuration(Duration d) {
    int64_t n = d.count();
    if (n == 0) return "0s";
    std::string sign = n < 0 ? "-" : "";
    // Adding 1 before negating keeps the lowest int64_t from overflowing.
    uint64_t u = n < 0 ? static_cast<uint64_t>(-(n + 1)) + 1 : static_cast<uint64_t>(n);
    if (u < 1000) return sign + std::to_string(u) + "ns";
    if (u < 1000000) return sign + fixed(u, 3) + "µs";
    if (u < 1000000000) return sign + fixed(u, 6) + "ms";
    uint64_t seconds = u / 1000000000, nanos = u % 1000000000;
    std::string out = fixed(seconds % 60 * 1000000000 + nanos, 9) + "s";
    uint64_t minutes = seconds / 60;
    if (minutes > 0) {
        out = std::to_string(minutes % 60) + "m" + out;
        if (minutes >= 60) out = std::to_string(minutes / 60) + "h" + out;
    }
    return sign + out;
}

}  // namespace brontavel
