/*
 * Passes an http or https address, its scheme matched in any letter case, to the system's URL
 * handler through rundll32.
 */
#include "platform/browser.hpp"

#include "base/text.hpp"
#include "platform/process.hpp"

namespace brontavel {

void openBrowser(const std::string& address) {
    std::string scheme = toLower(address.substr(0, address.find(':')));
    if (scheme != "http" && scheme != "https") return;
    startDetached({"rundll32", "url.dll,FileProtocolHandler", address});
}

}  // namespace brontavel
