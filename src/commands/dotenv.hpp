#pragma once
// The lines of a .env file, written so that the readers people load it with (bash `source`,
// python-dotenv, Node's dotenv and dotenv-expand) all read each value back as it was.
#include <string>
#include <string_view>

namespace brontavel {

// A key that fits on its line as one name for every reader: not empty, and without =, white space,
// quotes, #, $, backticks or control characters. Names such as my-key or 1ST are read by dotenv readers.
bool isWritableKey(std::string_view key);

struct DotenvValue {
    std::string text;   // the value as written after "KEY="
    bool exact = true;  // false when no quoting reads back the same everywhere
};

// The double-quoted literal of quote() when every reader takes it as it is; else single quotes, else
// plain double quotes. When none of these reads back exactly, or the value holds a line break (every
// variable stays on one line, for line-oriented readers), the quoted literal with $ and ` escaped,
// so that sourcing the file never expands anything or runs a command.
DotenvValue dotenvValue(std::string_view value);

}  // namespace brontavel
