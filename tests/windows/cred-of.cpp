// Test helper: prints the secret of a generic credential in the Credential Manager ("cred-of NAME"),
// exit code 3 when there is none.
#include <windows.h>

#include <wincred.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fwprintf(stderr, L"usage: cred-of NAME\n");
        return 2;
    }
    CREDENTIALW* found = nullptr;
    if (!CredReadW(argv[1], CRED_TYPE_GENERIC, 0, &found)) {
        DWORD code = GetLastError();
        if (code == ERROR_NOT_FOUND) return 3;
        fwprintf(stderr, L"cred-of: can't read %ls (%lu)\n", argv[1], code);
        return 1;
    }
    fwrite(found->CredentialBlob, 1, found->CredentialBlobSize, stdout);
    CredFree(found);
    return 0;
}
