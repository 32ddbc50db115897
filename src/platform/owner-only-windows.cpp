/*
 * Builds and checks Windows access lists that admit one user, comparing accounts by the text form
 * of their security identifiers. Both the builder and the check start from the identifier in the
 * process token.
 */
#include "platform/owner-only-windows.hpp"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/win32.hpp"

namespace brontavel {

Result<std::wstring> currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return fail(errorf("couldn't find out who the user is: %s", systemMessage(GetLastError()).c_str()));
    DWORD size = 0;
    // Called without a buffer just to learn the size; it stays 0 if even that fails, which the
    // test below catches.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    wchar_t* sid = nullptr;
    bool found = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
                 ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid);
    // Saved before CloseHandle, which could replace the code.
    DWORD code = GetLastError();
    CloseHandle(token);
    if (!found) return fail(errorf("couldn't find out who the user is: %s", systemMessage(code).c_str()));
    // Copied so that the system's buffer can be freed here.
    std::wstring text = sid;
    LocalFree(sid);
    return text;
}

Result<SecurityDescriptor> ownerOnlyDescriptor(bool folder) {
    auto sid = currentUserSid();
    if (!sid) return fail(sid.error());
    // Protected (P): nothing inherited; full access (FA) for the user; objects and folders inherit it (OICI).
    std::wstring sddl = std::wstring(L"D:P(A;") + (folder ? L"OICI" : L"") + L";FA;;;" + *sid + L")";
    // For a folder the text reads "D:P(A;OICI;FA;;;S-1-5-...)"; for a file the second field is
    // empty.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return fail(errorf("couldn't make an access list: %s", systemMessage(GetLastError()).c_str()));
    return SecurityDescriptor(descriptor);
}

Result<bool> isOwnerOnly(const std::wstring& path) {
    auto user = currentUserSid();
    if (!user) return fail(user.error());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    DWORD code = GetNamedSecurityInfoW(longPath(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, &dacl, nullptr, &descriptor);
    if (code != ERROR_SUCCESS) return fail(errorf("couldn't read an access list: %s", systemMessage(code).c_str()));
    // dacl points into this block, so it has to live until the loop is done.
    SecurityDescriptor owned(descriptor);
    if (dacl == nullptr) return false;  // no list at all lets everyone in
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        // The identifier is stored inline at the end of the entry, and SidStart is its first part,
        // so its address serves as the pointer.
        PSID sid = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        wchar_t* text = nullptr;
        if (IsWellKnownSid(sid, WinLocalSystemSid) || !ConvertSidToStringSidW(sid, &text)) continue;
        bool isUser = *user == text;
        LocalFree(text);
        if (!isUser) return false;
    }
    // A list with no entries gets here too, as it grants access to nobody.
    return true;
}

}  // namespace brontavel
