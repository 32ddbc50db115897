#pragma once
// The JSON we write (request bodies, the link file), for the files that build it.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brontavel {

using Json = nlohmann::json;

// A document printed for scripts (--json): two-space indents and a final line feed. Text that is not
// UTF-8 (a file name can be any bytes) gets replacement characters instead of failing the dump.
inline std::string jsonDocument(const Json& document) {
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// A value on one line of its own, for streams of records read line by line (logs --json).
inline std::string jsonLine(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Records as a JSON array, each written by its encode().
template <class Record>
Json encodeAll(const std::vector<Record>& records) {
    Json array = Json::array();
    for (const Record& r : records) array.push_back(encode(r));
    return array;
}

}  // namespace brontavel
