#pragma once
// Decoding a record from JSON text in one call, for tables of cases.
#include <string>

#include "api/decode.hpp"

namespace brontavel {

template <class T>
Result<T> decodeText(const std::string& text) {
    T out;
    if (auto s = decodeJson(text, out); !s) return fail(s.error());
    return out;
}

}  // namespace brontavel
