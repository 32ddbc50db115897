/*
 * Turns RFC 3339 text into a point in time and back. Reading checks the punctuation at its fixed
 * places first, then the digits, the ranges and the calendar date, then the fraction and the zone,
 * and gives nothing at the first part that doesn't fit. The zone's offset is taken off, so the
 * result is in UTC, as is the text written.
 */
#include "base/time.hpp"

#include "base/text.hpp"

namespace brontavel {

namespace {

// Takes exactly len digits, with no sign or space. After a failure out may hold part of a number,
// so it counts only when this returns true.
bool number(std::string_view s, size_t pos, size_t len, int& out) {
    if (pos + len > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<Time> parseRfc3339(std::string_view s) {
    using namespace std::chrono;
    int y, mo, d, h, mi, sec;
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    if (!number(s, 0, 4, y) || !number(s, 5, 2, mo) || !number(s, 8, 2, d) || !number(s, 11, 2, h) ||
        !number(s, 14, 2, mi) || !number(s, 17, 2, sec))
        return std::nullopt;
    if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
    year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Refuses days the month doesn't have, such as 30 February.
    if (!date.ok()) return std::nullopt;
    size_t i = 19;
    int64_t nanos = 0;
    if (i < s.size() && s[i] == '.') {
        size_t start = ++i;
        int64_t scale = 100000000;
        // ".25" gives 200000000 + 50000000. From the tenth digit on scale is 0, so finer digits
        // are read but add nothing.
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) nanos += (s[i] - '0') * scale;
        if (i == start) return std::nullopt;
    }
    minutes offset{0};
    std::string_view zone = s.substr(i);
    if (zone == "Z" || zone == "z") {
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int oh, om;
        if (!number(zone, 1, 2, oh) || !number(zone, 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
        offset = hours{oh} + minutes{om};
        if (zone[0] == '-') offset = -offset;
    } else {
        return std::nullopt;
    }
    // 12:00 at +02:00 is 10:00 UTC, hence the minus.
    sys_seconds whole = sys_days{date} + hours{h} + minutes{mi} + seconds{sec} - offset;
    // Nanoseconds since 1970 reach only from 1677 to 2262: a time beyond is held at the nearest end.
    constexpr sys_seconds earliest = ceil<seconds>(Time::min()), latest = floor<seconds>(Time::max()) - seconds{1};
    if (whole < earliest) return Time::min();
    // latest is a second short of the end, so adding the fraction below can't overflow.
    if (whole > latest) return Time::max();
    return Time{whole} + nanoseconds{nanos};
}

std::string formatRfc3339(Time t) {
    using namespace std::chrono;
    // In whole seconds: days counted in nanoseconds overflow near the ends of Time's range.
    auto whole = floor<seconds>(t);
    auto day = floor<days>(whole);
    year_month_day date{day};
    hh_mm_ss<seconds> clock{whole - day};
    std::string out =
        format("%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
               static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
               static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    // The remainder is negative before 1970 and is brought into 0 to 999999999 to match the floor
    // above: -1 ns gives 23:59:59 and .999999999.
    if (auto nanos = (t.time_since_epoch().count() % 1000000000 + 1000000000) % 1000000000; nanos != 0) {
        std::string frac = format(".%09lld", static_cast<long long>(nanos));
        while (frac.back() == '0') frac.pop_back();
        out += frac;
    }
    return out + "Z";
}

}  // namespace brontavel
