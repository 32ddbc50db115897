#include "platform/owner-only-windows.hpp"

#include <sddl.h>

#include <vector>

#include "platform/win32.hpp"

namespace brontavel {

Result<std::wstring> currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return fail(errorf("couldn't find out who the user is: %s", systemMessage(GetLastError()).c_str()));
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    wchar_t* sid = nullptr;
    bool found = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
                 ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid);
    DWORD code = GetLastError();
    CloseHandle(token);
    if (!found) return fail(errorf("couldn't find out who the user is: %s", systemMessage(code).c_str()));
    std::wstring text = sid;
    LocalFree(sid);
    return text;
}

Result<SecurityDescriptor> ownerOnlyDescriptor(bool folder) {
    auto sid = currentUserSid();
    if (!sid) return fail(sid.error());
    // Protected (P): nothing inherited; full access (FA) for the user; objects and folders inherit it (OICI).
    std::wstring sddl = std::wstring(L"D:P(A;") + (folder ? L"OICI" : L"") + L";FA;;;" + *sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return fail(errorf("couldn't make an access list: %s", systemMessage(GetLastError()).c_str()));
    return SecurityDescriptor(descriptor);
}

}  // namespace brontavel
