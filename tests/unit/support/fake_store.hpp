/*
 * Keeps secrets in a map and lets a test switch, through one public mode, how each operation
 * responds. Refusing makes reads, writes and removals fail with "locked", while absent is no
 * error: reads find nothing and writes report false. The entries outlive a change of mode.
 */
#pragma once
// A credential store in memory that can be told to be missing or to refuse, as a locked keyring does.
#include <map>
#include <string>

#include "platform/credentials.hpp"

namespace brontavel {

class FakeStore : public CredentialStore {
public:
    enum class Mode { answers, absent, refuses } mode = Mode::answers;
    std::map<std::string, std::string> entries;

    std::string name() const override { return "the store"; }
    Result<std::optional<std::string>> read(const std::string& key) override {
        if (mode == Mode::refuses) return fail(errorf("locked"));
        auto it = entries.find(key);
        // An absent store and an unknown key look the same to the caller: a success without a
        // value.
        if (mode == Mode::absent || it == entries.end()) return std::nullopt;
        return it->second;
    }
    Result<bool> write(const std::string& key, const std::string& secret) override {
        if (mode == Mode::refuses) return fail(errorf("locked"));
        if (mode == Mode::absent) return false;
        entries[key] = secret;
        return true;
    }
    Outcome remove(const std::string& key) override {
        if (mode == Mode::refuses) return fail(errorf("locked"));
        // Erasing an unknown key is a success too, and absent mode does not prevent the removal.
        entries.erase(key);
        return {};
    }
    Outcome removeAll() override {
        if (mode == Mode::refuses) return fail(errorf("locked"));
        entries.clear();
        return {};
    }
};

}  // namespace brontavel
