#pragma once
// The per-user settings: the API address and the access token.
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace brontavel {

inline constexpr const char* defaultApi = "https://brontavel.app";

struct config {
    std::string API;
    std::string Token;
    // Why there is no token when the credential store keeps one it won't give (a locked keyring).
    std::optional<Error> StoreRefusal;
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
// The file, overridden by BRONTAVEL_TOKEN and BRONTAVEL_API; without a token in either, the store's
// for the file's address. A token in the file is always the newer: a login that puts the token in
// the store writes the file without one. Never fails.
config loadConfig(CredentialStore* store = nullptr);
// Writes the address to the file and the token to store (when given and it answers) or to the file.
Result<SavedToken> saveConfig(const std::string& api, const std::string& token, CredentialStore* store = nullptr,
                              TokenPlace place = TokenPlace::store);
// Deletes every token the store keeps for this program, then the file; a store that refuses leaves
// both and is the error.
Outcome removeConfig(CredentialStore* store = nullptr);

}  // namespace brontavel
