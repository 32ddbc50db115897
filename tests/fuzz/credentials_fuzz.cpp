// Where the token comes from, with any settings file and a credential store whose state changes
// between runs (locked, unlocked, gone): after a login no older token is ever used, and a sign-out
// either leaves no token anywhere or, refused, changes nothing.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../unit/support/fake_store.hpp"
#include "api/config.hpp"
#include "fuzz.hpp"
#include "platform/files.hpp"

namespace {

namespace fs = std::filesystem;
using brontavel::FakeStore;

const fs::path& settingsFile() {
    static const fs::path file = [] {
        std::string pattern = (fs::temp_directory_path() / "brontavel-fuzz.XXXXXX").string();
        fs::path made = mkdtemp(pattern.data());
        setenv("XDG_CONFIG_HOME", made.c_str(), 1);
        unsetenv("BRONTAVEL_TOKEN");
        unsetenv("BRONTAVEL_API");
        return made / "brontavel-cli" / "auth.json";
    }();
    return file;
}

void put(std::string_view content) {
    fs::create_directories(settingsFile().parent_path());
    std::ofstream(settingsFile(), std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte: the store's state at the login and at the runs after it, and what it holds
    // before; the rest is the settings file.
    auto mode = [&](int shift) { return static_cast<FakeStore::Mode>(((data[0] >> shift) & 3) % 3); };
    FakeStore store;
    if (data[0] & 0x10) store.entries[brontavel::defaultApi] = "stale-default";
    if (data[0] & 0x20) store.entries["https://api.test"] = "stale-test";
    put(brontavel::asText(data + 1, size - 1));

    store.mode = mode(0);
    brontavel::config before = brontavel::loadConfig(&store);
    if (!before.Token.empty() && before.StoreRefusal) brontavel::broken("a token and a refusal at once");
    auto saved = brontavel::saveConfig(before.API, "newest", &store);

    store.mode = mode(2);
    brontavel::config after = brontavel::loadConfig(&store);
    if (saved && after.Token != "newest" &&
        !(after.Token.empty() && (after.StoreRefusal || store.mode != FakeStore::Mode::answers)))
        brontavel::broken("an older token wins");

    store.mode = mode(6);
    std::string kept = brontavel::readFile(settingsFile()).value_or("(none)");
    auto entries = store.entries;
    if (auto removed = brontavel::removeConfig(&store); removed) {
        if (!brontavel::loadConfig(&store).Token.empty() ||
            (store.mode == FakeStore::Mode::answers && !store.entries.empty()))
            brontavel::broken("a token outlives the sign-out");
    } else if (brontavel::readFile(settingsFile()).value_or("(none)") != kept || store.entries != entries) {
        brontavel::broken("a refused sign-out removed something");
    }
    return 0;
}
