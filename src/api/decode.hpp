#pragma once
// Tolerant decoding of the service's JSON: keys match without regard to case, unknown keys
// are ignored, an absent key leaves the field as it was (zero in a new record), null empties it,
// a value of the wrong type is an error. Reading is simdjson's: answers and event streams are
// the hot path.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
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

// Adds an array's items to out. The array's own count saturates at 16,777,215, so the list grows
// item by item instead.
template <class T>
Outcome appendItems(simdjson::dom::array items, std::vector<T>& out) {
    // Room for them at once (a saturated count is still a lower bound), growing as push_back would.
    if (size_t want = out.size() + items.size(); want > out.capacity()) out.reserve(std::max(want, 2 * out.capacity()));
    for (JsonValue item : items)
        if (auto s = decodeRecord(item, out.emplace_back()); !s) return s;
    return {};
}

// A list from an array; null gives an empty list.
template <class T>
Outcome decodeRecord(JsonValue value, std::vector<T>& out) {
    out.clear();
    if (value.is_null()) return {};
    if (!value.is_array()) return fail(typeError("", "a list", value));
    return appendItems(value.get_array().value_unsafe(), out);
}

// Parses the first JSON value of text (whatever follows it is not read).
Result<JsonValue> parseJson(std::string_view text);

// When text holds an array, calls onBatch with arrays of its consecutive items, about batchBytes of
// text each, and gives true; gives false for any other text. Only the outline is checked here:
// onBatch parses the batch.
constexpr size_t batchBytes = 1 << 20;
Result<bool> inBatches(std::string_view text, const std::function<Outcome(std::string_view)>& onBatch);

template <class T>
constexpr bool isList = false;
template <class T>
constexpr bool isList<std::vector<T>> = true;

// Parses text and decodes it into out; a decoding failure goes through explain, a parse failure
// is returned as it is. A long list is parsed a batch of items at a time, so it never has its
// whole parse tree in memory; a short one (an event's, say) is parsed at once.
template <class T, class Explain>
Outcome parseAndDecode(std::string_view text, T& out, const Explain& explain) {
    if constexpr (isList<T>) {
        if (text.size() > batchBytes) {
            out.clear();
            auto array = inBatches(text, [&](std::string_view batch) -> Outcome {
                auto value = parseJson(batch);
                if (!value) return fail(value.error());
                if (auto s = appendItems(value->get_array().value_unsafe(), out); !s) return fail(explain(s.error()));
                return {};
            });
            if (!array) return fail(array.error());
            if (*array) return {};
        }
    }
    auto value = parseJson(text);
    if (!value) return fail(value.error());
    if (auto s = decodeRecord(*value, out); !s) return fail(explain(s.error()));
    return {};
}

// Parses text and decodes it into out.
template <class T>
Outcome decodeJson(std::string_view text, T& out) {
    return parseAndDecode(text, out, [](const Error& e) { return e; });
}

// An API answer: a parse failure as it is, a decoding failure as an unexpected answer.
template <class T>
Outcome decodeAnswer(std::string_view text, T& out) {
    return parseAndDecode(text, out, [](const Error& e) { return wrap("unexpected answer", e); });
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
