#pragma once
// The lines of a .env file, written so that the readers people load it with (bash `source`,
// python-dotenv, Node's dotenv and dotenv-expand) all read each value back as it was.
#include <string>
#include <string_view>

namespace brontavel {

// A name a shell can assign: a letter or underscore, then letters, digits and underscores.
bool isVariableName(std::string_view key);

struct DotenvValue {
    std::string text;   // the value as written after "KEY="
    bool exact = true;  // false when no quoting reads back the same everywhere
};

// The double-quoted literal of quote() when every reader takes it as it is; else single quotes, else
// plain double quotes. When none of these reads back exactly, the quoted literal with $ and `
// escaped, so that sourcing the file never expands anything or runs a command.
DotenvValue dotenvValue(std::string_view value);

}  // namespace brontavel
