#pragma once

namespace brontavel {

// Shown by --version and sent in every request's user agent.
inline constexpr const char* version = "0.4.0";

}  // namespace brontavel
