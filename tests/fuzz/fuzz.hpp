#pragma once
// What the fuzz targets share: the input as text, and a failed oracle that stops the fuzzer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brontavel {

inline std::string_view asText(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// Stops with a report: libFuzzer keeps the input that got here.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "oracle failed: %s\n", what);
    std::abort();
}

}  // namespace brontavel
