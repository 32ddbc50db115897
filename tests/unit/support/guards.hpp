#pragma once
// Scoped changes to the process the unit tests run in, undone when the guard goes.
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "platform/win32.hpp"
#else
#include <stdlib.h>
#endif

#include "platform/system.hpp"

namespace brontavel {

// The variable that names the folder the settings folder goes in.
#ifdef _WIN32
constexpr const char* configHomeVariable = "AppData";
#else
constexpr const char* configHomeVariable = "XDG_CONFIG_HOME";
#endif

// Sets (or, for std::nullopt, unsets) an environment variable of this process.
inline void setEnv(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    SetEnvironmentVariableW(widen(name).c_str(), value ? widen(*value).c_str() : nullptr);
#else
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
#endif
}

// Sets an environment variable, or unsets it for std::nullopt; the old state comes back at the end.
class EnvGuard {
public:
    EnvGuard(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        // Unset and empty mean the same to the program.
        if (std::string old = getEnv(name_.c_str()); !old.empty()) saved_ = old;
        setEnv(name_, value);
    }
    ~EnvGuard() { setEnv(name_, saved_); }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:

    std::string name_;
    std::optional<std::string> saved_;
};

// Works in another folder, with PWD naming it as a shell would; both come back at the end.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& dir)
        : saved_(std::filesystem::current_path()), pwd_("PWD", dir.string()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path saved_;
    EnvGuard pwd_;
};

// A new folder of its own under the system's temporary folder, removed with its contents at the end.
class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            auto candidate = std::filesystem::temp_directory_path() / ("brontavel-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) path_ = candidate;
        }
        if (path_.empty()) throw std::runtime_error("couldn't make a temporary folder");
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

}  // namespace brontavel
