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

class CredentialStore;

// Where login keeps the token: the credential store when one answers, or the file on purpose.
enum class TokenPlace { store, file };

// What saveConfig did with the token, for login to tell the user.
struct SavedToken {
    std::string store;           // the store's name when it took the token
    std::string warning;         // why a store that answered was passed over
    bool movedFromFile = false;  // the file held a token and now doesn't
};

Result<std::filesystem::path> configPath();
// The file, with the store's token for the file's address ahead of the file's own, overridden by
// BRONTAVEL_TOKEN and BRONTAVEL_API; never fails.
config loadConfig(CredentialStore* store = nullptr);
// Writes the address to the file and the token to store (when given and it answers) or to the file.
Result<SavedToken> saveConfig(const std::string& api, const std::string& token, CredentialStore* store = nullptr,
                              TokenPlace place = TokenPlace::store);
// Deletes the file and the token store keeps for it; a store that refuses gives the returned warning.
Result<std::string> removeConfig(CredentialStore* store = nullptr);

}  // namespace brontavel
