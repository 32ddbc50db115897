/*
 * Does the work behind the command tree: finds commands and flags by name, parses flag text into
 * typed storage and checks the number of arguments. A flag's value sits behind a shared pointer
 * into the options it was bound to, so setting the flag changes that member directly, and copies
 * of a Flag share the same storage. Failures come back as an Outcome whose message names the flag
 * or the command.
 */
#include "cli/command.hpp"

#include <charconv>
#include <optional>
#include <utility>

#include "base/text.hpp"

namespace brontavel {

namespace {

// Takes a fixed list of spellings; "yes" or "tRUE" gives nothing rather than false.
std::optional<bool> parseBool(std::string_view v) {
    for (auto t : {"1", "t", "T", "TRUE", "true", "True"})
        if (v == t) return true;
    for (auto f : {"0", "f", "F", "FALSE", "false", "False"})
        if (v == f) return false;
    return std::nullopt;
}

// One overload for each type in FlagValue: addFlag picks among them through std::visit, so a new
// type there needs one here too.
std::string shownDefault(bool v) { return v ? "true" : ""; }
std::string shownDefault(const std::string& v) { return v.empty() ? "" : quote(v); }
std::string shownDefault(Duration v) { return v.count() == 0 ? "" : formatDuration(v); }
std::string shownDefault(int v) { return v == 0 ? "" : std::to_string(v); }

// A whole number, 0 or more, in decimal digits only.
std::optional<int> parseCount(std::string_view v) {
    int n = 0;
    auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), n);
    // from_chars takes a minus sign and stops without an error at the first character that isn't a
    // digit, so both are checked here: "-0" and "12x" give nothing. A number too large for int
    // sets error.
    if (v.empty() || v.front() == '-' || error != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return n;
}

}  // namespace

std::string Flag::spelled() const { return shorthand ? std::string("-") + shorthand + ", --" + name : "--" + name; }

Outcome Flag::set(std::string_view text) {
    auto invalid = [&](const std::string& why) {
        return fail(
            errorf("invalid argument %s for %s flag: %s", quote(text).c_str(), quote(spelled()).c_str(), why.c_str()));
    };
    // Each case takes the pointer at the same index in FlagValue; if the two orders differed,
    // std::get would throw. A value is stored only once it has parsed, so a refused text leaves
    // the old one in place.
    switch (type()) {
        case FlagType::boolean: {
            auto b = parseBool(text);
            if (!b) return invalid("expected true or false");
            *std::get<std::shared_ptr<bool>>(value) = *b;
            break;
        }
        case FlagType::text: *std::get<std::shared_ptr<std::string>>(value) = std::string(text); break;
        case FlagType::duration: {
            auto d = parseDuration(text);
            if (!d)
                return invalid("invalid duration " + quote(text) +
                               " (use a number and a unit, such as 90s, 30m or 6h)");
            *std::get<std::shared_ptr<Duration>>(value) = *d;
            break;
        }
        case FlagType::count: {
            auto n = parseCount(text);
            if (!n) return invalid("expected a whole number, such as 10");
            // A count of nothing is a mistake, not "no limit".
            if (*n == 0) return invalid("expected a whole number from 1 up, such as 10");
            *std::get<std::shared_ptr<int>>(value) = *n;
            break;
        }
    }
    return {};
}

Outcome ArgRule::check(const std::vector<std::string>& args, const std::string& commandPath) const {
    int n = static_cast<int>(args.size());
    switch (kind) {
        case Kind::any: return {};
        case Kind::none:
            if (n > 0)
                return fail(errorf("unknown command %s for %s", quote(args[0]).c_str(), quote(commandPath).c_str()));
            return {};
        case Kind::between:
            if (n >= min && n <= max) return {};
            if (min == 0) return fail(errorf("accepts at most %d arg(s), received %d", max, n));
            // exactly(2) has equal bounds, so one argument gives "accepts 2 arg(s), received 1"
            // rather than a range from 2 to 2.
            if (min == max) return fail(errorf("accepts %d arg(s), received %d", min, n));
            return fail(errorf("accepts between %d and %d arg(s), received %d", min, max, n));
    }
    return {};
}

bool Command::named(std::string_view word) const {
    if (name() == word) return true;
    for (const auto& a : aliases)
        if (a == word) return true;
    return false;
}

const Command* Command::child(std::string_view word) const {
    // The first match wins, by name or alias. The result points into children, so it dangles once
    // that vector grows.
    for (const Command& c : children)
        if (c.named(word)) return &c;
    return nullptr;
}

// as_const picks the const overload; without it this would call itself forever.
Command* Command::child(std::string_view word) { return const_cast<Command*>(std::as_const(*this).child(word)); }

Flag* Command::flag(std::string_view n) { return const_cast<Flag*>(std::as_const(*this).flag(n)); }

Flag* Command::flag(char shorthand) { return const_cast<Flag*>(std::as_const(*this).flag(shorthand)); }

const Flag* Command::flag(std::string_view n) const {
    for (const Flag& f : flags)
        if (f.name == n) return &f;
    return nullptr;
}

const Flag* Command::flag(char shorthand) const {
    for (const Flag& f : flags)
        if (f.shorthand == shorthand) return &f;
    return nullptr;
}

void Command::addFlag(FlagValue value, std::string n, char shorthand, std::string help) {
    // Made before value is moved into the flag below, and before parsing can change the default.
    std::string shown = std::visit([](const auto& v) { return shownDefault(*v); }, value);
    flags.push_back(Flag{.name = std::move(n),
                         .shorthand = shorthand,
                         .help = std::move(help),
                         .value = std::move(value),
                         .defaultText = std::move(shown)});
}

}  // namespace brontavel
