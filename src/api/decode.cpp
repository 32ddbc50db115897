/*
 * Parses JSON text with simdjson and reads typed members out of its objects. parseJson tries the
 * text as it stands and repairs it only after a failure; inBatches instead cuts a long array into
 * smaller ones for its callback to parse. Both lean on valueEnd, which finds where a value stops
 * without checking it. Fields then wraps one parsed object and looks members up by key for its
 * typed getters. Parsed values belong to a parser shared by the whole thread, so they must be used
 * or copied before the next parse.
 */
#include "api/decode.hpp"

#include <cstring>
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

// The first 8 bytes of key in lower case, as one word: ASCII letters folded all at once.
uint64_t foldedPrefix(std::string_view key) {
    uint64_t word = 0;
    // Bytes past a short key stay zero, so words compare equal only as far as the keys go; find
    // checks the lengths as well.
    std::memcpy(&word, key.data(), std::min<size_t>(8, key.size()));
    constexpr uint64_t ones = 0x0101010101010101, highBits = 0x8080808080808080;
    uint64_t low = word & ~highBits;                 // each byte's low seven bits: sums can't carry over
    // 'A' is 0x41 and 0x41 + 0x3F = 0x80, which sets the high bit. On the next line 'Z' gives 0x5A
    // + 0x25 = 0x7F, still clear, and the byte after it gives 0x80.
    uint64_t fromA = low + (0x80 - 'A') * ones;      // high bit set in bytes >= 'A'
    uint64_t pastZ = low + (0x80 - 'Z' - 1) * ones;  // high bit set in bytes > 'Z'
    // ~word drops bytes of 0x80 and above, whose low seven bits may look like a capital: 0xC1
    // would otherwise pass for 'A'.
    uint64_t upper = fromA & ~pastZ & ~word & highBits;
    return word | (upper >> 2);  // 0x80 >> 2 is 0x20, the case bit
}

constexpr std::string_view jsonSpace = " \t\r\n";

size_t skipSpace(std::string_view text, size_t i) {
    return std::min(text.find_first_not_of(jsonSpace, i), text.size());
}

// Where the JSON value starting at start ends (only its outline is followed; the parser checks the rest).
size_t valueEnd(std::string_view text, size_t start) {
    size_t i = start;
    if (i == text.size()) return i;
    // A number or word runs up to the next space, bracket, comma or quote. At a stray comma the
    // result is start itself, which eachItem takes as a missing value.
    if (text[i] != '{' && text[i] != '[' && text[i] != '"')
        return std::min(text.find_first_of(" \t\r\n{}[],\"", i), text.size());
    // Both kinds of bracket share one count; a mismatched pair such as "[}" is left for the parser
    // to refuse.
    int depth = 0;
    for (bool inString = false; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote doesn't end the
            // string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            if (!inString && depth == 0) return i + 1;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') ++depth;
        else if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    }
    // An unclosed value reaches to the end of the text.
    return text.size();
}

Error notJson() { return errorf("the answer is not JSON"); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// simdjson refuses a whole number wider than 64 bits wherever it stands. No record holds one, so
// each is written as a fraction: it parses, and only a member that wants a whole number refuses it.
std::string wideIntegersAsFractions(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t end = i + 1;
        if (text[i] == '"') {
            // Strings are copied whole, so digits inside them are left alone.
            end = valueEnd(text, i);
        } else if (text[i] == '-' || isDigit(text[i])) {
            while (end < text.size() &&
                   (isDigit(text[end]) || std::string_view(".eE+-").find(text[end]) != std::string_view::npos))
                ++end;
            std::string_view number = text.substr(i, end - i);
            // The largest unsigned 64-bit number, 18446744073709551615, has 20 digits, so whole
            // numbers of that length or more, sign not counted, become 0.5. Those with a fraction
            // or an exponent stay as written.
            if (number.size() - (number[0] == '-') >= 20 && number.find_first_of(".eE+", 1) == std::string_view::npos) {
                out += "0.5";
                i = end;
                continue;
            }
        }
        out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// Calls onItem with each item's text when text holds an array; false for any other text.
Result<bool> eachItem(std::string_view text, const std::function<Outcome(std::string_view)>& onItem) {
    size_t i = skipSpace(text, 0);
    if (i == text.size() || text[i] != '[') return false;
    if (i = skipSpace(text, i + 1); i < text.size() && text[i] == ']') return true;
    for (;;) {
        size_t end = valueEnd(text, i);
        // Catches an empty place, as in "[1,,2]" or "[1,]".
        if (end == i) return fail(notJson());
        // Items are handed on as they are found, so onItem may have run many times before a later
        // fault in the text is reported.
        if (auto s = onItem(text.substr(i, end - i)); !s) return fail(s.error());
        i = skipSpace(text, end);
        if (i == text.size() || (text[i] != ',' && text[i] != ']')) return fail(notJson());
        if (text[i] == ']') return true;
        i = skipSpace(text, i + 1);
    }
}

}  // namespace

Result<JsonValue> parseJson(std::string_view text) {
    // One parser per thread keeps its buffers from answer to answer; values stay valid until the next parse.
    thread_local simdjson::dom::parser parser;
    JsonValue value;
    auto error = parser.parse(text.data(), text.size()).get(value);
    // Something may follow the first value: read that value alone.
    if (error && error != simdjson::EMPTY) {
        // Retried only when more than space follows the first value: in "{} x" it ends at 2 and
        // the last character is at 3. Otherwise the cut text would fail in the same way.
        size_t end = valueEnd(text, skipSpace(text, 0)), last = text.find_last_not_of(jsonSpace);
        if (last != std::string_view::npos && end <= last) {
            text = text.substr(0, end);
            error = parser.parse(text.data(), text.size()).get(value);
        }
    }
    if (error == simdjson::NUMBER_ERROR) {
        // This copy may go out of scope before value is used, because simdjson keeps strings and
        // numbers in the parser's own buffers.
        std::string widened = wideIntegersAsFractions(text);
        error = parser.parse(widened.data(), widened.size()).get(value);
    }
    if (error == simdjson::EMPTY) return fail(errorf("the answer is empty"));
    if (error) return fail(notJson());
    return value;
}

// Gives true for "[]" without calling onBatch.
Result<bool> inBatches(std::string_view text, const std::function<Outcome(std::string_view)>& onBatch) {
    std::string batch;
    auto flush = [&]() -> Outcome {
        if (batch.empty()) return {};
        batch += ']';
        auto s = onBatch(batch);
        batch.clear();
        return s;
    };
    auto array = eachItem(text, [&](std::string_view item) -> Outcome {
        // The first item opens the array and flush closes it, so each batch is a complete array.
        batch += batch.empty() ? '[' : ',';
        batch.append(item);
        // Checked after the item is added: an item is never split, and a batch may pass batchBytes
        // by up to about one item.
        return batch.size() >= batchBytes ? flush() : Outcome{};
    });
    if (!array || !*array) return array;
    // Hands on the last items, which never reached batchBytes.
    if (auto s = flush(); !s) return fail(s.error());
    return true;
}

Error typeError(std::string_view key, std::string_view want, JsonValue got) {
    // An empty key means the value itself is at fault, as when decodeRecord gets text in place of
    // an object.
    if (key.empty()) return errorf("expected %.*s, got %s", int(want.size()), want.data(), typeName(got));
    return errorf("%s should be %.*s, not %s", quote(key).c_str(), int(want.size()), want.data(), typeName(got));
}

Fields::Fields(simdjson::dom::object object) : object_(object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A 17th member is only counted, not stored: 17 is over gathered, which tells find to walk
        // the object. Exactly 16 members still fit.
        if (count_ == gathered) {
            ++count_;
            break;
        }
        // Slots start without a live Member, so one is constructed in place; only those below
        // count_ may be read.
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
    // Runs to the end without stopping at a match, so that {"id":1,"ID":2} gives 2, as the walk
    // above does.
    for (size_t i = 0; i < count_; ++i) {
        const Member& m = members_[i].member;
        // Up to 8 bytes, equal length and equal folded words already prove a match; longer keys
        // share only a prefix and are compared in full.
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
    // Copied out, so the text outlives the parser's next use.
    out.assign(s);
    return {};
}

// Tells absent from null: an absent key leaves out alone, null empties it.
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
    // Fractions and numbers above 9223372036854775807 are refused, as is the 0.5 put in place of a
    // wide integer. The check must come first, since value_unsafe makes none.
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

// Null counts as absent here and leaves out unchanged; text that doesn't parse as RFC 3339 is an
// error that quotes it.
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
