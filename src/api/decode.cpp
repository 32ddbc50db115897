#include "api/decode.hpp"

#include <cmath>

#include "base/text.hpp"

namespace {

const char* typeName(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string: return "text";
        case Json::value_t::boolean: return "a flag";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        case Json::value_t::null: return "null";
        default: return "a number";
    }
}

}  // namespace

Error typeError(std::string_view key, std::string_view want, const Json& got) {
    if (key.empty()) return errorf("expected %.*s, got %s", int(want.size()), want.data(), typeName(got));
    return errorf("%s should be %.*s, not %s", quote(key).c_str(), int(want.size()), want.data(), typeName(got));
}

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

const Json* Fields::find(std::string_view key) const {
    const Json* hit = nullptr;
    for (auto it = object_.begin(); it != object_.end(); ++it)
        if (equalIgnoringCase(it.key(), key)) hit = &it.value();
    return hit;
}

Status Fields::text(std::string_view key, std::string& out) const {
    const Json* v = find(key);
    if (v == nullptr || v->is_null()) return {};
    if (!v->is_string()) return fail(typeError(key, "text", *v));
    out = v->get<std::string>();
    return {};
}

Status Fields::text(std::string_view key, std::optional<std::string>& out) const {
    const Json* v = find(key);
    if (v == nullptr) return {};
    out.reset();
    if (v->is_null()) return {};
    return text(key, out.emplace());
}

Status Fields::integer(std::string_view key, int64_t& out) const {
    const Json* v = find(key);
    if (v == nullptr || v->is_null()) return {};
    if (v->is_number_integer()) {
        if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX))
            return fail(typeError(key, "a whole number", *v));
        out = v->get<int64_t>();
        return {};
    }
    return fail(typeError(key, "a whole number", *v));
}

Status Fields::integer(std::string_view key, std::optional<int64_t>& out) const {
    const Json* v = find(key);
    if (v == nullptr) return {};
    out.reset();
    if (v->is_null()) return {};
    return integer(key, out.emplace());
}

Status Fields::flag(std::string_view key, bool& out) const {
    const Json* v = find(key);
    if (v == nullptr || v->is_null()) return {};
    if (!v->is_boolean()) return fail(typeError(key, "true or false", *v));
    out = v->get<bool>();
    return {};
}

Status Fields::time(std::string_view key, Time& out) const {
    const Json* v = find(key);
    if (v == nullptr || v->is_null()) return {};
    if (!v->is_string()) return fail(typeError(key, "a time", *v));
    auto parsed = parseRfc3339(v->get_ref<const std::string&>());
    if (!parsed) return fail(errorf("%s is not a time: %s", quote(key).c_str(), quote(v->get<std::string>()).c_str()));
    out = *parsed;
    return {};
}
