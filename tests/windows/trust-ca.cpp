// Test helper: "trust-ca add FILE.pem" puts the certificates of FILE.pem into the current user's Root
// store (what Windows trusts for HTTPS), "trust-ca remove FILE.pem" takes them out again.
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
        if (CryptStringToBinaryA(one.c_str(), static_cast<DWORD>(one.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                                 &n, nullptr, nullptr))
            found.push_back(std::move(der));
        at = stop;
    }
    return found;
}

bool removeFrom(HCERTSTORE store, const std::vector<BYTE>& der) {
    PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (wanted == nullptr) return false;
    PCCERT_CONTEXT held = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
    CertFreeCertificateContext(wanted);
    return held == nullptr || CertDeleteCertificateFromStore(held);  // deleting frees held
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
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store == nullptr) {
        fwprintf(stderr, L"trust-ca: the Root store won't open (%lu)\n", GetLastError());
        return 1;
    }
    bool ok = true;
    for (const auto& der : certificates)
        ok = ok && (action == L"add" ? CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                                         static_cast<DWORD>(der.size()),
                                                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr)
                                     : removeFrom(store, der));
    CertCloseStore(store, 0);
    return ok ? 0 : 1;
}
