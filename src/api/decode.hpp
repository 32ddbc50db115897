#pragma once
// Tolerant decoding of the service's JSON: keys match without regard to case, unknown keys
// are ignored, an absent key leaves the field as it was (zero in a new record), null empties it,
// a value of the wrong type is an error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "base/time.hpp"

using Json = nlohmann::json;

class Fields {
public:
    explicit Fields(const Json& object) : object_(object) {}

    Status text(std::string_view key, std::string& out) const;
    Status text(std::string_view key, std::optional<std::string>& out) const;
    Status integer(std::string_view key, int64_t& out) const;
    Status integer(std::string_view key, std::optional<int64_t>& out) const;
    Status flag(std::string_view key, bool& out) const;
    Status time(std::string_view key, Time& out) const;
    template <class T>
    Status record(std::string_view key, T& out) const;
    template <class T>
    Status record(std::string_view key, std::optional<T>& out) const;

    // The member for key, or null when absent; the last of several spellings wins.
    const Json* find(std::string_view key) const;

private:
    const Json& object_;
};

Error typeError(std::string_view key, std::string_view want, const Json& got);

// A record from an object; null leaves it as it is.
template <class T>
Status decodeRecord(const Json& value, T& out) {
    if (value.is_null()) return {};
    if (!value.is_object()) return fail(typeError("", "an object", value));
    return decodeFields(Fields(value), out);
}

// A list from an array; null gives an empty list.
template <class T>
Status decodeRecord(const Json& value, std::vector<T>& out) {
    out.clear();
    if (value.is_null()) return {};
    if (!value.is_array()) return fail(typeError("", "a list", value));
    out.resize(value.size());
    for (size_t i = 0; i < value.size(); ++i)
        if (auto s = decodeRecord(value[i], out[i]); !s) return s;
    return {};
}

template <class T>
Status Fields::record(std::string_view key, T& out) const {
    const Json* v = find(key);
    return v ? decodeRecord(*v, out) : Status{};
}

template <class T>
Status Fields::record(std::string_view key, std::optional<T>& out) const {
    const Json* v = find(key);
    if (v == nullptr) return {};
    if (v->is_null()) {
        out.reset();
        return {};
    }
    if (!out) out.emplace();
    return decodeRecord(*v, *out);
}
