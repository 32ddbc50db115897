#include "commands/dotenv.hpp"

#include "base/text.hpp"

namespace brontavel {

namespace {

bool has(std::string_view value, std::string_view chars) { return value.find_first_of(chars) != value.npos; }

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// dotenv-expand replaces $NAME and ${...} in every value, whatever its quotes, and turns \$ into $.
bool expands(std::string_view value) {
    for (size_t i = value.find('$'); i != value.npos; i = value.find('$', i + 1)) {
        if (i > 0 && value[i - 1] == '\\') return true;
        if (i + 1 < value.size() && (value[i + 1] == '{' || isNameStart(value[i + 1]))) return true;
    }
    return false;
}

// Bytes that no quoting carries through all readers: carriage returns become line feeds in
// python-dotenv and dotenv, bash drops NUL, python-dotenv stops at bytes that are not UTF-8.
bool unsafeAnywhere(std::string_view value) {
    return has(value, std::string_view("\r\0", 2)) || !isValidUtf8(value) || expands(value);
}

}  // namespace

bool isWritableKey(std::string_view key) {
    if (key.empty() || has(key, "= \"'#$`")) return false;
    for (unsigned char c : key)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

DotenvValue dotenvValue(std::string_view value) {
    std::string quoted = quote(value);
    // Bash expands $ and ` inside double quotes; dotenv keeps \" and \\ as they are.
    bool literal = quoted.size() == value.size() + 2 && !has(value, "$`");
    if (literal) return {quoted};
    if (!unsafeAnywhere(value) && !has(value, "\n")) {
        // python-dotenv reads \\ in single quotes as one backslash, and \' as a quote that goes on.
        if (!has(value, "'") && value.find("\\\\") == value.npos && !value.ends_with('\\'))
            return {"'" + std::string(value) + "'"};
        // For a single quote beside a tab, say.
        if (!has(value, "\"\\$`")) return {"\"" + std::string(value) + "\""};
    }
    std::string text = replaceAll(replaceAll(quoted, "$", "\\$"), "`", "\\`");
    // python-dotenv takes the \" that ends such a value for an escaped quote and reads on into the
    // next lines; a quote in a comment stops it on this line. Bash and dotenv skip the comment.
    if (value.ends_with('\\')) text += " # \"";
    return {text, false};
}

}  // namespace brontavel
