#include "commands/project_flag.hpp"

namespace brontavel {

std::shared_ptr<std::string> projectFlag(Command& cmd) {
    return cmd.textFlag("project", 'p', "", "project name (default: the project of this directory's repo)");
}

std::string projectArg(const std::vector<std::string>& args, const std::string& flagValue) {
    return args.empty() ? flagValue : args.front();
}

}  // namespace brontavel
