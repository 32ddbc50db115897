// .env values: a single-quoted value is the value itself; a double-quoted one reads back, as a
// Go-style string literal, to exactly the value, and never leaves a $ or ` for bash to expand.
#include <optional>
#include <string>

#include "commands/dotenv.hpp"
#include "fuzz.hpp"

namespace {

std::optional<unsigned long> hex(std::string_view s) {
    unsigned long v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned long>(d);
    }
    return v;
}

void appendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) out += {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
    else if (cp < 0x10000)
        out += {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                static_cast<char>(0x80 | (cp & 0x3F))};
    else
        out += {static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | (cp >> 12 & 0x3F)),
                static_cast<char>(0x80 | (cp >> 6 & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
}

// Reads a double-quoted literal back to the bytes it stands for ($ and ` may be escaped too).
std::optional<std::string> unquote(std::string_view literal) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
    std::string_view body = literal.substr(1, literal.size() - 2);
    std::string out;
    for (size_t i = 0; i < body.size();) {
        char c = body[i];
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= body.size()) return std::nullopt;
        char e = body[i + 1];
        std::string_view simple = "abfnrtv\\\"$`", meaning = "\a\b\f\n\r\t\v\\\"$`";
        if (auto k = simple.find(e); k != std::string_view::npos) {
            out += meaning[k];
            i += 2;
            continue;
        }
        size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
        if (digits == 0 || i + 2 + digits > body.size()) return std::nullopt;
        auto v = hex(body.substr(i + 2, digits));
        if (!v) return std::nullopt;
        if (e == 'x') out += static_cast<char>(*v);
        else appendUtf8(out, *v);
        i += 2 + digits;
    }
    return out;
}

bool escapesExpansions(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '$' || text[i] == '`') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view value = brontavel::asText(data, size);
    std::string text = brontavel::dotenvValue(value).text;
    if (text.starts_with('\'')) {
        if (text != "'" + std::string(value) + "'" || value.find('\'') != std::string_view::npos)
            brontavel::broken("a single-quoted value is not the value");
        return 0;
    }
    // A value ending in a backslash carries a comment that stops python-dotenv on its line.
    if (value.ends_with('\\') && text.ends_with(" # \"")) text.resize(text.size() - 4);
    if (!escapesExpansions(text)) brontavel::broken("a double-quoted value leaves $ or ` to bash");
    if (unquote(text) != std::string(value)) brontavel::broken("a double-quoted value does not read back");
    return 0;
}
