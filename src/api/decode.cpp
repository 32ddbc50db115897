#include "api/decode.hpp"

#include <memory>

#include "base/text.hpp"

namespace brontavel {

namespace {

const char* typeName(JsonValue v) {
    switch (v.type()) {
        case simdjson::dom::element_type::STRING: return "text";
        case simdjson::dom::element_type::BOOL: return "a flag";
        case simdjson::dom::element_type::ARRAY: return "a list";
        case simdjson::dom::element_type::OBJECT: return "an object";
        case simdjson::dom::element_type::NULL_VALUE: return "null";
        default: return "a number";
    }
}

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

uint64_t foldedPrefix(std::string_view key) {
    uint64_t folded = 0;
    for (size_t i = 0; i < std::min<size_t>(8, key.size()); ++i) {
        auto c = static_cast<unsigned char>(key[i]);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        folded |= uint64_t{c} << (8 * i);
    }
    return folded;
}

// Where the first JSON value of text ends (only its outline is followed; the parser checks the rest).
size_t firstValueEnd(std::string_view text) {
    size_t i = text.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos) return text.size();
    if (text[i] != '{' && text[i] != '[' && text[i] != '"') {
        size_t end = text.find_first_of(" \t\r\n{}[],\"", i);
        return end == std::string_view::npos ? text.size() : end;
    }
    int depth = 0;
    for (bool inString = false; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            if (!inString && depth == 0) return i + 1;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') ++depth;
        else if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    }
    return text.size();
}

}  // namespace

Result<JsonValue> parseJson(std::string_view text) {
    // One parser per thread keeps its buffers from answer to answer; values stay valid until the next parse.
    thread_local simdjson::dom::parser parser;
    JsonValue value;
    auto error = parser.parse(text.data(), text.size()).get(value);
    // Something may follow the first value: read that value alone.
    if (error && error != simdjson::EMPTY) {
        size_t end = firstValueEnd(text), last = text.find_last_not_of(" \t\r\n");
        if (last != std::string_view::npos && end <= last) error = parser.parse(text.data(), end).get(value);
    }
    if (error == simdjson::EMPTY) return fail(errorf("the answer is empty"));
    if (error) return fail(errorf("the answer is not JSON"));
    return value;
}

Error typeError(std::string_view key, std::string_view want, JsonValue got) {
    if (key.empty()) return errorf("expected %.*s, got %s", int(want.size()), want.data(), typeName(got));
    return errorf("%s should be %.*s, not %s", quote(key).c_str(), int(want.size()), want.data(), typeName(got));
}

Fields::Fields(simdjson::dom::object object) : object_(object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (count_ == gathered) {
            ++count_;
            break;
        }
        std::construct_at(&members_[count_++].member, Member{it.key(), foldedPrefix(it.key()), it.value()});
    }
}

std::optional<JsonValue> Fields::find(std::string_view key) const {
    std::optional<JsonValue> hit;
    if (count_ > gathered) {
        for (auto field : object_)
            if (equalIgnoringCase(field.key, key)) hit = field.value;
        return hit;
    }
    uint64_t folded = foldedPrefix(key);
    for (size_t i = 0; i < count_; ++i) {
        const Member& m = members_[i].member;
        if (m.folded == folded && m.key.size() == key.size() && (key.size() <= 8 || equalIgnoringCase(m.key, key)))
            hit = m.value;
    }
    return hit;
}

Outcome Fields::text(std::string_view key, std::string& out) const {
    auto v = find(key);
    if (!v || v->is_null()) return {};
    std::string_view s;
    if (v->get_string().get(s)) return fail(typeError(key, "text", *v));
    out.assign(s);
    return {};
}

Outcome Fields::text(std::string_view key, std::optional<std::string>& out) const {
    auto v = find(key);
    if (!v) return {};
    out.reset();
    if (v->is_null()) return {};
    return text(key, out.emplace());
}

Outcome Fields::integer(std::string_view key, int64_t& out) const {
    auto v = find(key);
    if (!v || v->is_null()) return {};
    if (!v->is_int64()) return fail(typeError(key, "a whole number", *v));
    out = v->get_int64().value_unsafe();
    return {};
}

Outcome Fields::integer(std::string_view key, std::optional<int64_t>& out) const {
    auto v = find(key);
    if (!v) return {};
    out.reset();
    if (v->is_null()) return {};
    return integer(key, out.emplace());
}

Outcome Fields::flag(std::string_view key, bool& out) const {
    auto v = find(key);
    if (!v || v->is_null()) return {};
    if (!v->is_bool()) return fail(typeError(key, "true or false", *v));
    out = v->get_bool().value_unsafe();
    return {};
}

Outcome Fields::time(std::string_view key, Time& out) const {
    auto v = find(key);
    if (!v || v->is_null()) return {};
    std::string_view s;
    if (v->get_string().get(s)) return fail(typeError(key, "a time", *v));
    auto parsed = parseRfc3339(s);
    if (!parsed) return fail(errorf("%s is not a time: %s", quote(key).c_str(), quote(s).c_str()));
    out = *parsed;
    return {};
}

}  // namespace brontavel
