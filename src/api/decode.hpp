#pragma once
// Tolerant decoding of the service's JSON: keys match without regard to case, unknown keys
// are ignored, an absent key leaves the field as it was (zero in a new record), null empties it,
// a value of the wrong type is an error. Reading is simdjson's: answers and event streams are
// the hot path.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "base/error.hpp"
#include "base/time.hpp"

namespace brontavel {

using JsonValue = simdjson::dom::element;  // valid while its parser lives

class Fields {
public:
    explicit Fields(simdjson::dom::object object);

    Outcome text(std::string_view key, std::string& out) const;
    Outcome text(std::string_view key, std::optional<std::string>& out) const;
    Outcome integer(std::string_view key, int64_t& out) const;
    Outcome integer(std::string_view key, std::optional<int64_t>& out) const;
    Outcome flag(std::string_view key, bool& out) const;
    Outcome time(std::string_view key, Time& out) const;
    template <class T>
    Outcome record(std::string_view key, T& out) const;
    template <class T>
    Outcome record(std::string_view key, std::optional<T>& out) const;

    // The member for key; the last of several spellings wins.
    std::optional<JsonValue> find(std::string_view key) const;

private:
    // Records are read key by key: a small object's members are gathered once, in one walk.
    struct Member {
        std::string_view key;
        uint64_t folded;  // the key's first 8 bytes in lower case: most keys compare in one step
        JsonValue value;
    };
    static constexpr size_t gathered = 16;
    // Left unset until filled: setting all of them first would cost more than the lookups save.
    union Slot {
        Slot() {}
        Member member;
    };

    simdjson::dom::object object_;
    std::array<Slot, gathered> members_;
    size_t count_ = 0;  // over `gathered`: too many members, find walks the object
};

Error typeError(std::string_view key, std::string_view want, JsonValue got);

// A record from an object; null leaves it as it is.
template <class T>
Outcome decodeRecord(JsonValue value, T& out) {
    if (value.is_null()) return {};
    if (!value.is_object()) return fail(typeError("", "an object", value));
    return decodeFields(Fields(value.get_object().value_unsafe()), out);
}

// A list from an array; null gives an empty list.
template <class T>
Outcome decodeRecord(JsonValue value, std::vector<T>& out) {
    out.clear();
    if (value.is_null()) return {};
    if (!value.is_array()) return fail(typeError("", "a list", value));
    simdjson::dom::array items = value.get_array().value_unsafe();
    out.resize(items.size());
    size_t i = 0;
    for (JsonValue item : items)
        if (auto s = decodeRecord(item, out[i++]); !s) return s;
    return {};
}

// Parses the first JSON value of text (whatever follows it is not read).
Result<JsonValue> parseJson(std::string_view text);

// Parses text and decodes it into out.
template <class T>
Outcome decodeJson(std::string_view text, T& out) {
    auto value = parseJson(text);
    if (!value) return fail(value.error());
    return decodeRecord(*value, out);
}

// An API answer: a parse failure as it is, a decoding failure as an unexpected answer.
template <class T>
Outcome decodeAnswer(std::string_view text, T& out) {
    auto value = parseJson(text);
    if (!value) return fail(value.error());
    if (auto s = decodeRecord(*value, out); !s) return fail(wrap("unexpected answer", s.error()));
    return {};
}

template <class T>
Outcome Fields::record(std::string_view key, T& out) const {
    auto v = find(key);
    return v ? decodeRecord(*v, out) : Outcome{};
}

template <class T>
Outcome Fields::record(std::string_view key, std::optional<T>& out) const {
    auto v = find(key);
    if (!v) return {};
    if (v->is_null()) {
        out.reset();
        return {};
    }
    if (!out) out.emplace();
    return decodeRecord(*v, *out);
}

}  // namespace brontavel
