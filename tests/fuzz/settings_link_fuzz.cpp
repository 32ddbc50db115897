// The settings file and the folder link: any content is read without a fault (a damaged file
// counts as none).
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "api/config.hpp"
#include "fuzz.hpp"
#include "project/link.hpp"

namespace {

namespace fs = std::filesystem;

void put(const fs::path& file, std::string_view content) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A folder of the run's own (under TMPDIR, which the caller removes), holding the settings folder
// and the linked working folder.
const fs::path& home() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "brontavel-fuzz.XXXXXX").string();
        fs::path made = mkdtemp(pattern.data());
        fs::create_directories(made / "config" / "brontavel-cli");
        fs::create_directories(made / "work" / ".brontavel");
        setenv("XDG_CONFIG_HOME", (made / "config").c_str(), 1);
        unsetenv("BRONTAVEL_TOKEN");
        unsetenv("BRONTAVEL_API");
        fs::current_path(made / "work");
        return made;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view content = brontavel::asText(data, size);
    put(home() / "config" / "brontavel-cli" / "auth.json", content);
    (void)brontavel::loadConfig();
    put(home() / "work" / ".brontavel" / "project.json", content);
    (void)brontavel::findLink();
    return 0;
}
