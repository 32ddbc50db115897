#include "platform/system.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace brontavel {

bool isTerminal(FILE* stream) {
    struct stat st;
    return fstat(fileno(stream), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string getEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace brontavel
