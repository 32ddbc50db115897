#include "platform/library.hpp"

#include "platform/win32.hpp"

namespace brontavel {

Result<Library> Library::load(const std::string& name) {
    // The application's and the system's folders only: never the current folder or PATH, where a
    // project being deployed could have put a library of the same name.
    HMODULE module = LoadLibraryExW(widen(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        DWORD code = GetLastError();
        return fail(errorf("%s: %s", name.c_str(), systemMessage(code).c_str()));
    }
    return Library(module);
}

void* Library::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace brontavel
