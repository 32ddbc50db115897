#include "platform/system.hpp"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/text.hpp"

namespace brontavel {

// A real terminal: /dev/null is a character device too, and nobody answers there.
bool isTerminal(FILE* stream) { return isatty(fileno(stream)) == 1; }

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string getEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool envIsSet(const char* name) { return std::getenv(name) != nullptr; }
std::string errnoText(int code) { return asClause(std::strerror(code)); }

}  // namespace brontavel
