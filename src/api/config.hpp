#pragma once
// The per-user settings: the API address and the access token.
#include <filesystem>
#include <string>

#include "base/error.hpp"

inline constexpr const char* defaultApi = "https://brontavel.app";

struct config {
    std::string API;
    std::string Token;
};

class Fields;
Status decodeFields(const Fields& f, config& c);

Result<std::filesystem::path> configPath();
// The file, overridden by BRONTAVEL_TOKEN and BRONTAVEL_API; never fails.
config loadConfig();
Status saveConfig(const std::string& api, const std::string& token);
Status removeConfig();
