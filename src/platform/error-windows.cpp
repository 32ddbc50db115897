/*
 * Turns a Windows error code into one line of text: the system allocates the message, which is
 * copied, freed and trimmed.
 */
#include "platform/error-windows.hpp"

#include "platform/wide-windows.hpp"

namespace brontavel {

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n ? narrow(std::wstring_view(text, n)) : "error " + std::to_string(code);
    LocalFree(text);
    // "Access is denied.\r\n" loses its line break, then its period.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace brontavel
