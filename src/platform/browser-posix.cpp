#include "platform/browser.hpp"

#include "base/text.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"

namespace brontavel {

void openBrowser(const std::string& address) {
    std::string scheme = toLower(address.substr(0, address.find(':')));
    if (scheme != "http" && scheme != "https") return;
    // $BROWSER names the user's own choice of program, as it does for most command-line tools.
    if (std::string chosen = getEnv("BROWSER"); !chosen.empty()) return startDetached({chosen, address});
#ifdef __APPLE__
    startDetached({"open", address});
#else
    startDetached({"xdg-open", address});
#endif
}

}  // namespace brontavel
