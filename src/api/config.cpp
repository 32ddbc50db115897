#include "api/config.hpp"

#include <nlohmann/json.hpp>

#include "api/decode.hpp"
#include "base/text.hpp"
#include "platform/credentials.hpp"
#include "platform/files.hpp"
#include "platform/system.hpp"

namespace brontavel {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// When no credential store holds the token, it lives in the settings file; these two are the only
// places that read or write it there.
namespace {

std::string storedToken(const Fields& file) {
    std::string token;
    (void)file.text("token", token);
    return token;
}

void storeToken(ordered_json& file, const std::string& token) {
    if (!token.empty()) file["token"] = token;
}

// A store keeps the token under the address the file names, so that BRONTAVEL_API, which changes the
// address for one run, finds it just as it finds a token in the file.
std::string storeKey(std::string api) {
    while (!api.empty() && api.back() == '/') api.pop_back();
    return api.empty() ? defaultApi : api;
}

// What the file holds, without the environment; a damaged file counts as no file.
config fileConfig(const fs::path& path) {
    config c;
    if (auto content = readFile(path)) (void)decodeJson(*content, c);
    return c;
}

}  // namespace

Outcome decodeFields(const Fields& f, config& c) {
    c.Token = storedToken(f);
    return f.text("api", c.API);
}

Result<fs::path> configPath() {
    auto dir = configDir();
    if (!dir) return fail(dir.error());
    return *dir / "brontavel-cli" / "auth.json";
}

config loadConfig(CredentialStore* store) {
    auto path = configPath();
    config c = path ? fileConfig(*path) : config{};
    if (auto token = getEnv("BRONTAVEL_TOKEN"); !token.empty()) {
        c.Token = token;
    } else if (c.Token.empty() && store != nullptr) {
        auto stored = store->read(storeKey(c.API));
        if (!stored) {
            // Not signed in as far as the service goes, but not for the usual reason.
            c.StoreRefusal = errorf("couldn't read the token from %s (%s); unlock it and try again",
                                    store->name().c_str(), stored.error().text.c_str());
            c.StoreRefusal->kind = ErrorKind::notSignedIn;
        } else if (*stored) c.Token = **stored;
    }
    if (auto api = getEnv("BRONTAVEL_API"); !api.empty()) c.API = api;
    if (c.API.empty()) c.API = defaultApi;
    while (!c.API.empty() && c.API.back() == '/') c.API.pop_back();
    return c;
}

Result<SavedToken> saveConfig(const std::string& api, const std::string& token, CredentialStore* store,
                              TokenPlace place) {
    // The file is JSON text: bytes that are not UTF-8 could never be written or read back.
    if (!isValidUtf8(api)) return fail(errorf("the API address is not valid UTF-8"));
    if (!isValidUtf8(token)) return fail(errorf("the token is not valid UTF-8"));
    auto path = configPath();
    if (!path) return fail(path.error());
    if (auto made = makePrivateDir(path->parent_path()); !made) return fail(made.error());
    ordered_json file = ordered_json::object();
    if (api != defaultApi && !api.empty()) file["api"] = api;

    SavedToken saved;
    if (store != nullptr && place == TokenPlace::store) {
        if (auto taken = store->write(storeKey(api), token); !taken)
            saved.warning = format("%s refused the token (%s); it is saved in %s instead", store->name().c_str(),
                                   taken.error().text.c_str(), pathText(*path).c_str());
        else if (*taken) saved.store = store->name();
    }
    if (saved.store.empty()) {
        storeToken(file, token);
        // An older token in the store would be read ahead of the new one in the file.
        if (store != nullptr) (void)store->remove(storeKey(api));
    } else {
        saved.movedFromFile = !fileConfig(*path).Token.empty();
    }
    if (auto written = writeFileAtomic(*path, file.dump(2) + "\n", fs::perms::owner_read | fs::perms::owner_write);
        !written)
        return fail(written.error());
    return saved;
}

Outcome removeConfig(CredentialStore* store) {
    auto path = configPath();
    if (!path) return fail(path.error());
    // Tokens kept for other addresses (signing in to a second service) go too: signing out is for
    // every one of them.
    if (store != nullptr) {
        if (auto removed = store->removeAll(); !removed)
            return fail(errorf("couldn't remove the token from %s (%s); unlock it and sign out again",
                               store->name().c_str(), removed.error().text.c_str()));
    }
    return removeFile(*path);
}

}  // namespace brontavel
