#pragma once
// The per-user settings: the API address and the access token.
#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace brontavel {

inline constexpr const char* defaultApi = "https://brontavel.app";

struct config {
    std::string API;
    std::string Token;
};

class Fields;
Outcome decodeFields(const Fields& f, config& c);

Result<std::filesystem::path> configPath();
// The file, overridden by BRONTAVEL_TOKEN and BRONTAVEL_API; never fails.
config loadConfig();
Outcome saveConfig(const std::string& api, const std::string& token);
Outcome removeConfig();

}  // namespace brontavel
