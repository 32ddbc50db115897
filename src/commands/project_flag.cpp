#include "commands/project_flag.hpp"

namespace brontavel {

std::string projectArg(const std::vector<std::string>& args, const std::string& flagValue) {
    return args.empty() ? flagValue : args.front();
}

}  // namespace brontavel
