// The Windows Credential Manager: one generic credential per key, kept for this user on this computer.
#include "platform/credentials.hpp"
#include "platform/win32.hpp"

#include <wincred.h>

namespace brontavel {

namespace {

// CRED_MAX_CREDENTIAL_BLOB_SIZE, which MinGW's header still gives as its old value of 512.
// https://learn.microsoft.com/en-us/windows/win32/api/wincred/ns-wincred-credentialw
constexpr size_t largestSecret = 5 * 512;

// The prefix keeps this program's entries apart from others in the store. removeAll relies on it
// too: the key "*" gives the filter "brontavel-cli:*", which matches every target that starts with
// the prefix.
std::wstring targetName(const std::string& key) { return widen("brontavel-cli:" + key); }

Error refused(const char* what, DWORD code) { return errorf("%s: %s", what, systemMessage(code).c_str()); }

class CredentialManager : public CredentialStore {
public:
    std::string name() const override { return "the Windows Credential Manager"; }

    Result<std::optional<std::string>> read(const std::string& key) override {
        CREDENTIALW* found = nullptr;
        if (!CredReadW(targetName(key).c_str(), CRED_TYPE_GENERIC, 0, &found)) {
            DWORD code = GetLastError();
            if (code == ERROR_NOT_FOUND) return std::nullopt;
            return fail(refused("couldn't read the credential", code));
        }
        // The blob is counted bytes with no terminating null, so its size sets the length. The
        // copy must be made before CredFree releases the memory it reads.
        std::string secret(reinterpret_cast<const char*>(found->CredentialBlob), found->CredentialBlobSize);
        CredFree(found);
        return secret;
    }

    Result<bool> write(const std::string& key, const std::string& secret) override {
        // Checked first: the system's own refusal of a long one says nothing about the size.
        if (secret.size() > largestSecret)
            return fail(errorf("it holds at most %lld bytes, the token has %lld", static_cast<long long>(largestSecret),
                               static_cast<long long>(secret.size())));
        // The structure takes pointers to writable text, so target and user are named variables
        // that stay alive until CredWriteW returns.
        std::wstring target = targetName(key);
        std::wstring user = L"token";
        // Zeroed, so the fields not set below reach the system as null or 0.
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.UserName = user.data();
        // The check above keeps the size at 2560 or less, so the cast to DWORD loses nothing.
        credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
        credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()));
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        // An entry already stored under the same target and type is replaced, so saving a new
        // token needs no remove first.
        if (!CredWriteW(&credential, 0)) return fail(refused("couldn't save the credential", GetLastError()));
        return true;
    }

    Outcome remove(const std::string& key) override {
        if (!CredDeleteW(targetName(key).c_str(), CRED_TYPE_GENERIC, 0)) {
            DWORD code = GetLastError();
            // An entry that was not there counts as deleted.
            if (code != ERROR_NOT_FOUND) return fail(refused("couldn't delete the credential", code));
        }
        return {};
    }

    Outcome removeAll() override {
        DWORD count = 0;
        CREDENTIALW** found = nullptr;
        if (!CredEnumerateW(targetName("*").c_str(), 0, &count, &found)) {
            DWORD code = GetLastError();
            if (code == ERROR_NOT_FOUND) return {};
            return fail(refused("couldn't list the credentials", code));
        }
        Outcome result;
        // Stops at the first refusal, so entries after it stay. The filter matches names, not
        // types, hence the type check; an entry that vanished since the listing is no error.
        for (DWORD i = 0; i < count && result; ++i)
            if (found[i]->Type == CRED_TYPE_GENERIC && !CredDeleteW(found[i]->TargetName, CRED_TYPE_GENERIC, 0) &&
                GetLastError() != ERROR_NOT_FOUND)
                result = fail(refused("couldn't delete the credential", GetLastError()));
        // One call frees the array and the credentials it points to, so it comes after the last
        // use of TargetName.
        CredFree(found);
        return result;
    }
};

}  // namespace

std::shared_ptr<CredentialStore> systemCredentialStore() { return std::make_shared<CredentialManager>(); }

}  // namespace brontavel
