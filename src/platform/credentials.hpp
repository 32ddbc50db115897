#pragma once
// The system's credential store: the Secret Service on Linux, the Credential Manager on Windows.
// Each entry is one secret named by a key.
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace brontavel {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // How users know the store ("the Secret Service").
    virtual std::string name() const = 0;
    // The secret under key, or nothing when there is none or no store answers; an error when the
    // store keeps one it won't give (a locked keyring).
    virtual Result<std::optional<std::string>> read(const std::string& key) = 0;
    // True when stored, false when no store answers; an error when a store answers and refuses.
    virtual Result<bool> write(const std::string& key, const std::string& secret) = 0;
    // Deletes the entry; none there, or no store, is no error. An entry that stays is a refusal.
    virtual Outcome remove(const std::string& key) = 0;
    // Deletes every entry this program keeps, whatever its key.
    virtual Outcome removeAll() = 0;
};

// This computer's store. It finds out on first use whether one answers, so making it costs nothing.
std::shared_ptr<CredentialStore> systemCredentialStore();

}  // namespace brontavel
