#include "platform/library.hpp"

#include <dlfcn.h>

namespace brontavel {

Result<Library> Library::load(const std::string& name) {
    // Lazy: binding every symbol of libcurl and its TLS stack up front costs more than a request uses.
    void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        return fail(errorf("%s", reason ? reason : name.c_str()));
    }
    return Library(handle);
}

void* Library::symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace brontavel
