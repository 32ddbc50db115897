#pragma once
// Shared libraries opened at run time.
#include <string>

#include "base/error.hpp"

namespace brontavel {

// A loaded library. It is never unloaded, so what symbol returns stays valid for the rest of the run.
class Library {
public:
    // name as the system's loader takes it ("libcurl.so.4"); the error is the loader's reason.
    static Result<Library> load(const std::string& name);
    // The address of an exported function or variable, or nullptr.
    void* symbol(const char* name) const;

private:
    explicit Library(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace brontavel
