#include "platform/console-windows.hpp"
#include "platform/console.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32.hpp"

namespace brontavel {

namespace {

HANDLE handleOf(StdStream stream) {
    return GetStdHandle(stream == StdStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool isConsole(HANDLE handle, DWORD& mode) { return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode); }

// What the reading thread hands back; it may outlive the wait for it.
struct TypedLine {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool aborted = false;  // Ctrl+C ended the read
    std::wstring text;
};

// Turns the console's echo off while alive.
class EchoOff {
public:
    explicit EchoOff(HANDLE input) : input_(input) {
        if (isConsole(input, saved_)) active_ = SetConsoleMode(input, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    ~EchoOff() {
        if (!active_) return;
        SetConsoleMode(input_, saved_);
        DWORD mode = 0;
        // Enter was not shown either: end the prompt's line.
        if (isConsole(handleOf(StdStream::err), mode)) writeStd(StdStream::err, "\n");
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE input_;
    DWORD saved_ = 0;
    bool active_ = false;
};

}  // namespace

// Nothing to end yet: a second Ctrl+C ends a run whose write waits on a full pipe.
void endBlockedWrites() {}

size_t consoleChunk(std::wstring_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // A pair cut in two would show as two replacement characters.
    return IS_HIGH_SURROGATE(text[limit - 1]) ? limit - 1 : limit;
}

bool writeStd(StdStream stream, std::string_view bytes) {
    HANDLE handle = handleOf(stream);
    DWORD mode = 0;
    if (isConsole(handle, mode)) {
        std::wstring text = widen(bytes);
        for (size_t done = 0; done < text.size();) {
            DWORD n = 0;
            auto chunk = static_cast<DWORD>(consoleChunk(std::wstring_view(text).substr(done), 16384));
            if (!WriteConsoleW(handle, text.data() + done, chunk, &n, nullptr) || n == 0) return false;
            done += n;
        }
        return true;
    }
    while (!bytes.empty()) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(handle, bytes.data(), chunk, &n, nullptr) || n == 0) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

bool showsSequences(StdStream stream) {
    DWORD mode = 0;
    return isConsole(handleOf(stream), mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int terminalColumns(StdStream stream) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(handleOf(stream), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

Result<std::optional<std::string>> readTypedLine(const Context& ctx, bool echo) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::optional<EchoOff> quiet;
    if (!echo) quiet.emplace(input);
    // Nothing wakes a console read that waits for Enter, so it runs on a thread of its own that a
    // cancellation leaves behind; the process ends soon after.
    auto typed = std::make_shared<TypedLine>();
    std::thread([typed, input] {
        std::wstring text;
        bool aborted = false;
        // The console host sizes its line editor from the caller's buffer and drops the keys past
        // it, so the buffer holds a long pasted secret whole.
        // https://learn.microsoft.com/en-us/windows/console/readconsole
        std::vector<wchar_t> buffer(16384);
        for (;;) {
            DWORD n = 0;
            SetLastError(ERROR_SUCCESS);
            BOOL read = ReadConsoleW(input, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr);
            // Ctrl+C ends the read this way, also when the handler never runs (Ctrl+C inherited as
            // ignored): the prompt ends as cancelled either way.
            if (GetLastError() == ERROR_OPERATION_ABORTED) {
                aborted = true;
                break;
            }
            if (!read || n == 0) break;
            text.append(buffer.data(), n);
            if (text.back() == L'\n') break;
        }
        std::lock_guard lock(typed->mutex);
        typed->text = std::move(text);
        typed->aborted = aborted;
        typed->done = true;
        typed->finished.notify_all();
    }).detach();
    auto wakeOnCancel = ctx.onCancel([typed] {
        std::lock_guard lock(typed->mutex);
        typed->finished.notify_all();
    });
    std::unique_lock lock(typed->mutex);
    typed->finished.wait(lock, [&] { return typed->done || ctx.cancelled(); });
    if (ctx.cancelled() || typed->aborted) {
        // Ctrl+C leaves the cursor after what was typed (a hidden prompt's line is ended by EchoOff).
        if (echo) writeStd(StdStream::err, "\n");
        return fail(cancelledError());
    }
    std::wstring_view text = typed->text;
    if (text.empty() || text.front() == L'\x1a') return std::nullopt;  // Ctrl+Z: the end of input
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.remove_suffix(1);
    return std::optional(narrow(text));
}

}  // namespace brontavel
