// Test helper: prints the access list of a file or folder in SDDL ("D:P(A;;FA;;;S-1-5-...)"), then
// a line with the SID of the user running it, so a test can check who may open a file.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fwprintf(stderr, L"usage: acl-of PATH\n");
        return 2;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    wchar_t* sddl = nullptr;
    if (GetNamedSecurityInfoW(argv[1], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &sddl, nullptr)) {
        fwprintf(stderr, L"acl-of: can't read the access list of %ls (%lu)\n", argv[1], GetLastError());
        return 1;
    }
    HANDLE token = nullptr;
    DWORD size = 0;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    wchar_t* sid = nullptr;
    if (!size || !GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
        fwprintf(stderr, L"acl-of: can't tell who is running (%lu)\n", GetLastError());
        return 1;
    }
    wprintf(L"%ls\n%ls\n", sddl, sid);
    return 0;
}
