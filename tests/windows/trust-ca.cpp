// Test helper: "trust-ca add FILE.pem" puts the certificates of FILE.pem into the current user's Root
// store (what Windows trusts for HTTPS), in place of any it holds of the same name; "trust-ca remove
// FILE.pem" takes them out again.
//
// Both act on the store's registry part. Wine's CertDeleteCertificateFromStore on the system store
// (the collection that includes it) reports success and keeps the certificate, and every local
// service made in a test has a CA of the same name: left behind, they piled up, and under Wine a
// connection to the newest service then failed now and then as not trusted.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<BYTE>> certificatesIn(const wchar_t* file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string pem = text.str();
    const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    std::vector<std::vector<BYTE>> found;
    for (size_t at = 0; (at = pem.find(begin, at)) != std::string::npos;) {
        size_t stop = pem.find(end, at);
        if (stop == std::string::npos) break;
        stop += end.size();
        std::string one = pem.substr(at, stop - at);
        DWORD n = 0;
        CryptStringToBinaryA(one.c_str(), static_cast<DWORD>(one.size()), CRYPT_STRING_BASE64HEADER, nullptr, &n,
                             nullptr, nullptr);
        std::vector<BYTE> der(n);
        if (CryptStringToBinaryA(one.c_str(), static_cast<DWORD>(one.size()), CRYPT_STRING_BASE64HEADER, der.data(), &n,
                                 nullptr, nullptr))
            found.push_back(std::move(der));
        at = stop;
    }
    return found;
}

// Removes the certificates that match `wanted`: the same one, or with sameName any of its name.
bool removeFrom(HCERTSTORE store, const std::vector<BYTE>& der, bool sameName) {
    PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (wanted == nullptr) return false;
    DWORD how = sameName ? CERT_FIND_SUBJECT_NAME : CERT_FIND_EXISTING;
    const void* what = sameName ? static_cast<const void*>(&wanted->pCertInfo->Subject) : wanted;
    bool ok = true;
    // Deleting frees the context found, so each search starts from the beginning.
    while (PCCERT_CONTEXT held = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, how, what, nullptr))
        if (!CertDeleteCertificateFromStore(held)) {
            ok = false;
            break;
        }
    CertFreeCertificateContext(wanted);
    return ok;
}

bool heldIn(HCERTSTORE store, const std::vector<BYTE>& der) {
    PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (wanted == nullptr) return false;
    PCCERT_CONTEXT held = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
    CertFreeCertificateContext(wanted);
    CertFreeCertificateContext(held);
    return held != nullptr;
}

HCERTSTORE openRoot() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring action = argc == 3 ? argv[1] : L"";
    if (action != L"add" && action != L"remove") {
        fwprintf(stderr, L"usage: trust-ca add|remove FILE.pem\n");
        return 2;
    }
    auto certificates = certificatesIn(argv[2]);
    if (certificates.empty()) {
        fwprintf(stderr, L"trust-ca: no certificate in %ls\n", argv[2]);
        return 1;
    }
    bool adding = action == L"add";
    HCERTSTORE store = openRoot();
    if (store == nullptr) {
        fwprintf(stderr, L"trust-ca: the Root store won't open (%lu)\n", GetLastError());
        return 1;
    }
    bool ok = true;
    for (const auto& der : certificates) {
        ok = ok && removeFrom(store, der, adding);
        if (adding)
            ok = ok &&
                 CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    }
    CertCloseStore(store, 0);
    // What a new process will find, read back from the registry.
    store = openRoot();
    for (const auto& der : certificates) ok = ok && store != nullptr && heldIn(store, der) == adding;
    if (store) CertCloseStore(store, 0);
    if (!ok) fwprintf(stderr, L"trust-ca: the Root store doesn't hold what was asked\n");
    return ok ? 0 : 1;
}
