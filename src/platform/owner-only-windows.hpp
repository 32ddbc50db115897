#pragma once
// Windows has no file modes; an access list that lets in only the current user stands for 0600 and 0700.
#include <windows.h>

#include <memory>
#include <string>

#include "base/error.hpp"

namespace brontavel {

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreer>;

// The current user's security identifier, as "S-1-5-21-...".
Result<std::wstring> currentUserSid();
// Full access for the current user alone, nothing inherited from the parent folder. A folder's
// passes on to what is later made in it.
Result<SecurityDescriptor> ownerOnlyDescriptor(bool folder);
// Whether the access list of path lets in no one but the current user and the system account.
Result<bool> isOwnerOnly(const std::wstring& path);

}  // namespace brontavel
