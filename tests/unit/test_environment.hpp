#pragma once
// Environment variables for tests, on either platform.
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "platform/win32.hpp"
#else
#include <cstdlib>
#endif

namespace brontavel {

// The variable that names the folder the settings folder goes in.
#ifdef _WIN32
constexpr const char* configHomeVariable = "AppData";
#else
constexpr const char* configHomeVariable = "XDG_CONFIG_HOME";
#endif

inline void setEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void unsetEnv(const char* name) {
#ifdef _WIN32
    SetEnvironmentVariableW(widen(name).c_str(), nullptr);
#else
    unsetenv(name);
#endif
}

}  // namespace brontavel
