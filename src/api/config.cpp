#include "api/config.hpp"

#include <nlohmann/json.hpp>

#include "api/decode.hpp"
#include "base/text.hpp"
#include "platform/files.hpp"
#include "platform/system.hpp"

namespace brontavel {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The token lives in the settings file; these two are the only places that read or
// write it there, so a credential store can take over without touching the rest.
namespace {

std::string storedToken(const Fields& file) {
    std::string token;
    (void)file.text("token", token);
    return token;
}

void storeToken(ordered_json& file, const std::string& token) {
    if (!token.empty()) file["token"] = token;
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

config loadConfig() {
    config c;
    if (auto path = configPath()) {
        if (auto content = readFile(*path)) {
            (void)decodeJson(*content, c);  // a damaged file counts as no file
        }
    }
    if (auto token = getEnv("BRONTAVEL_TOKEN"); !token.empty()) c.Token = token;
    if (auto api = getEnv("BRONTAVEL_API"); !api.empty()) c.API = api;
    if (c.API.empty()) c.API = defaultApi;
    while (!c.API.empty() && c.API.back() == '/') c.API.pop_back();
    return c;
}

Outcome saveConfig(const std::string& api, const std::string& token) {
    // The file is JSON text: bytes that are not UTF-8 could never be written or read back.
    if (!isValidUtf8(api)) return fail(errorf("the API address is not valid UTF-8"));
    if (!isValidUtf8(token)) return fail(errorf("the token is not valid UTF-8"));
    auto path = configPath();
    if (!path) return fail(path.error());
    if (auto made = makePrivateDir(path->parent_path()); !made) return made;
    ordered_json file = ordered_json::object();
    if (api != defaultApi && !api.empty()) file["api"] = api;
    storeToken(file, token);
    return writeFileAtomic(*path, file.dump(2) + "\n", fs::perms::owner_read | fs::perms::owner_write);
}

Outcome removeConfig() {
    auto path = configPath();
    if (!path) return fail(path.error());
    return removeFile(*path);
}

}  // namespace brontavel
