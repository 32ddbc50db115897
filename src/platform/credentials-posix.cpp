// The Secret Service through libsecret, opened at run time: a computer without libsecret or
// without a session bus (a CI job, a server) simply has no store.
#include <sys/stat.h>

#include <mutex>

#include "platform/credentials.hpp"
#include "platform/library.hpp"
#include "platform/system.hpp"

namespace brontavel {

namespace {

// The few GLib and libsecret types the calls below take, as their stable C interface lays them out.
struct GError {
    uint32_t domain;
    int code;
    char* message;
};
struct SecretSchemaAttribute {
    const char* name;
    int type;  // SECRET_SCHEMA_ATTRIBUTE_STRING
};
struct SecretSchema {
    const char* name;
    int flags;
    SecretSchemaAttribute attributes[32];
    int reserved;
    void* reserved1[7];
};

using StoreFn = int (*)(const SecretSchema*, const char* collection, const char* label, const char* password,
                        void* cancellable, GError** error, ...);
using LookupFn = char* (*)(const SecretSchema*, void* cancellable, GError** error, ...);
using ClearFn = int (*)(const SecretSchema*, void* cancellable, GError** error, ...);
using SearchFn = void* (*)(const SecretSchema*, int flags, void* cancellable, GError** error, ...);
using ListFreeFn = void (*)(void* list, void (*freeItem)(void*));
using FreeFn = void (*)(void*);
using QuarkFn = uint32_t (*)();

constexpr int searchNone = 0;  // SECRET_SEARCH_NONE: the first match, locked or not, without unlocking

// GDBusError codes that mean nobody on the bus provides the Secret Service.
constexpr int serviceUnknown = 2, nameHasNoOwner = 3, noServer = 11;

const SecretSchema schema{.name = "app.brontavel.cli.Token", .flags = 0, .attributes = {{"api", 0}}};

struct Libsecret {
    StoreFn store = nullptr;
    LookupFn lookup = nullptr;
    ClearFn clear = nullptr;
    SearchFn search = nullptr;
    ListFreeFn freeList = nullptr;
    FreeFn unref = nullptr;
    FreeFn freePassword = nullptr;
    FreeFn freeError = nullptr;
    QuarkFn dbusErrorQuark = nullptr;
    QuarkFn ioErrorQuark = nullptr;
};

// GLib finds the session bus through this variable or the socket in the runtime folder; without
// either it would try to start one, which a headless run must not do.
bool sessionBusExists() {
    if (!getEnv("DBUS_SESSION_BUS_ADDRESS").empty()) return true;
    std::string runtime = getEnv("XDG_RUNTIME_DIR");
    struct stat st {};
    return !runtime.empty() && stat((runtime + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

const Libsecret* loadLibsecret() {
    static Libsecret api;
    static bool usable = false;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!sessionBusExists()) return;
        auto library = Library::load("libsecret-1.so.0");
        if (!library) return;
        // GLib's and GIO's functions are found through libsecret, which links them.
        auto load = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(library->symbol(name));
            return fn != nullptr;
        };
        usable = load(api.store, "secret_password_store_sync") & load(api.lookup, "secret_password_lookup_sync") &
                 load(api.clear, "secret_password_clear_sync") & load(api.search, "secret_password_search_sync") &
                 load(api.freeList, "g_list_free_full") & load(api.unref, "g_object_unref") &
                 load(api.freePassword, "secret_password_free") & load(api.freeError, "g_error_free") &
                 load(api.dbusErrorQuark, "g_dbus_error_quark") & load(api.ioErrorQuark, "g_io_error_quark");
    });
    return usable ? &api : nullptr;
}

class SecretService : public CredentialStore {
public:
    std::string name() const override { return "the Secret Service"; }

    Result<std::optional<std::string>> read(const std::string& key) override {
        const Libsecret* lib = loadLibsecret();
        if (lib == nullptr) return std::nullopt;
        GError* error = nullptr;
        char* found = lib->lookup(&schema, nullptr, &error, "api", key.c_str(), nullptr);
        if (auto answered = check(*lib, error); !answered) return fail(answered.error());
        if (found == nullptr) return kept(*lib, key.c_str());
        std::string secret = found;
        lib->freePassword(found);
        return secret;
    }

    Result<bool> write(const std::string& key, const std::string& secret) override {
        const Libsecret* lib = loadLibsecret();
        if (lib == nullptr) return false;
        GError* error = nullptr;
        std::string label = "brontavel token for " + key;
        lib->store(&schema, nullptr, label.c_str(), secret.c_str(), nullptr, &error, "api", key.c_str(), nullptr);
        return check(*lib, error);
    }

    Outcome remove(const std::string& key) override { return clear(key.c_str()); }
    Outcome removeAll() override { return clear(nullptr); }

private:
    // A locked keyring answers a lookup or a clear as if it held nothing; its entries still show in a
    // search, which doesn't unlock. So nothing found where an entry is kept is a refusal.
    static Result<std::optional<std::string>> kept(const Libsecret& lib, const char* key) {
        GError* error = nullptr;
        void* found = key ? lib.search(&schema, searchNone, nullptr, &error, "api", key, nullptr)
                          : lib.search(&schema, searchNone, nullptr, &error, nullptr);
        if (auto answered = check(lib, error); !answered) return fail(answered.error());
        if (found == nullptr) return std::nullopt;
        lib.freeList(found, lib.unref);
        return fail(errorf("it is locked"));
    }

    // Deletes the entry for key, or every entry when key is null.
    static Outcome clear(const char* key) {
        const Libsecret* lib = loadLibsecret();
        if (lib == nullptr) return {};
        GError* error = nullptr;
        if (key) lib->clear(&schema, nullptr, &error, "api", key, nullptr);
        else lib->clear(&schema, nullptr, &error, nullptr);
        if (auto answered = check(*lib, error); !answered) return fail(answered.error());
        if (auto left = kept(*lib, key); !left) return fail(left.error());
        return {};
    }

    // Frees error: true when the store answered, false when nobody provides it, else its refusal.
    static Result<bool> check(const Libsecret& lib, GError* error) {
        if (error == nullptr) return true;
        bool absent = error->domain == lib.ioErrorQuark() ||
                      (error->domain == lib.dbusErrorQuark() &&
                       (error->code == serviceUnknown || error->code == nameHasNoOwner || error->code == noServer));
        std::string text = error->message ? error->message : "unknown error";
        lib.freeError(error);
        if (absent) return false;
        for (char& ch : text)
            if (ch == '\n' || ch == '\r') ch = ' ';
        return fail(errorf("%s", text.c_str()));
    }
};

}  // namespace

std::shared_ptr<CredentialStore> systemCredentialStore() { return std::make_shared<SecretService>(); }

}  // namespace brontavel
