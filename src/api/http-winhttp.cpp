// The HTTP layer on WinHTTP. The blocking calls of a request run on a thread of its own, which the
// caller stops waiting for when the context is cancelled or the time-out passes: under Wine, closing
// a handle does not wake a blocked call. The body source and the receiver run on the caller's thread.
// Every request's thread is joined before the request returns, except one left blocked in a call.
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "api/http.hpp"
#include "api/proxy.hpp"
#include "api/winhttp-routes.hpp"
#include "base/duration.hpp"
#include "base/text.hpp"
#include "platform/system.hpp"
#include "platform/win32.hpp"

namespace brontavel {

namespace {

using Clock = std::chrono::steady_clock;
using Handle = std::unique_ptr<void, HandleCloser>;

// libcurl's default, which the other side of this layer keeps.
constexpr std::chrono::milliseconds connectTimeout = std::chrono::minutes(5);
constexpr DWORD chunkSize = 64 * 1024;
constexpr DWORD maxHeaderBytes = 100 * 1024;
// How long a call given up on may take to end once its request is closed, before it is left running.
constexpr std::chrono::milliseconds abandonAfter{300};

// Wine's WinHTTP, unlike Windows', holds back the last byte of each chunk of a chunked body until
// the next chunk's header arrives, so an event stream would be shown one event late.
bool chunksHeldBack() {
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// By kind, not by code: Windows and Wine report an untrusted certificate as 12175 and 12157.
std::string failureText(DWORD code, const std::string& host, INTERNET_PORT port) {
    switch (code) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return format("could not resolve host %s", host.c_str());
        case ERROR_WINHTTP_CANNOT_CONNECT: return format("could not connect to %s port %u", host.c_str(), port);
        case ERROR_WINHTTP_TIMEOUT: return "the server did not answer in time";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was closed unexpectedly";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's answer is not HTTP";
        case ERROR_WINHTTP_REDIRECT_FAILED: return "a redirect could not be followed";
        case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW: return headerTooLarge().text;
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
            return format("the server's certificate is not for %s", host.c_str());
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "the server's certificate has expired or is not yet valid";
        case ERROR_WINHTTP_SECURE_CERT_REVOKED: return "the server's certificate has been revoked";
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
            return "the server's certificate could not be checked for revocation";
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: return "the server's certificate is not trusted";
        default: return format("network error %lu", code);
    }
}

// What the calls of one request use. The worker holds it too, so it outlives a caller that gave up.
struct Exchange {
    std::shared_ptr<void> session;
    Handle connection;
    std::wstring url, headers;
    std::string body;  // a body sent whole
    std::vector<char> buffer = std::vector<char>(chunkSize);
    DWORD count = 0;  // bytes for the next write, or read by the last read
    Route route;      // the system's choice for url

    Exchange() = default;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange() { closeRequest(); }

    void openRequest(HINTERNET handle) { request_ = handle; }
    // The request for the next call, or none once closed: a closed handle's value may already name
    // another request.
    HINTERNET request() const { return closed_ ? nullptr : request_; }
    // From either thread; a call blocked on the request ends (on Windows) with an error.
    void closeRequest() {
        if (request_ && !closed_.exchange(true)) WinHttpCloseHandle(request_);
    }

private:
    HINTERNET request_ = nullptr;
    std::atomic<bool> closed_ = false;
};

using Call = std::function<BOOL(Exchange&)>;

// Runs one request's blocking calls, one at a time, on a thread of its own.
class Worker {
public:
    explicit Worker(std::shared_ptr<Exchange> exchange) : state_(std::make_shared<State>()) {
        state_->exchange = std::move(exchange);
        thread_ = std::thread([state = state_] { state->serve(); });
    }
    // A call still running was given up on: closing its request ends it, and the thread is joined.
    // Only a call that stays blocked after that is left to finish on its own.
    ~Worker() {
        std::unique_lock lock(state_->mutex);
        state_->stopping = true;
        state_->changed.notify_all();
        if (state_->call) {
            lock.unlock();
            state_->exchange->closeRequest();
            lock.lock();
            if (!state_->changed.wait_for(lock, abandonAfter, [&] { return !state_->call; })) {
                thread_.detach();
                return;
            }
        }
        lock.unlock();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The call's error code (0 for success), or nothing when the context is cancelled or the
    // deadline passes first; the call is then stopped when the worker is destroyed.
    std::optional<DWORD> run(const Context& ctx, std::optional<Clock::time_point> deadline, Call call) {
        auto wake = ctx.onCancel([state = state_] {
            std::lock_guard lock(state->mutex);
            state->changed.notify_all();
        });
        std::unique_lock lock(state_->mutex);
        if (ctx.cancelled() || (deadline && Clock::now() >= *deadline)) return std::nullopt;
        state_->call = std::move(call);
        state_->changed.notify_all();
        auto over = [&] { return !state_->call || ctx.cancelled(); };
        if (deadline) state_->changed.wait_until(lock, *deadline, over);
        else state_->changed.wait(lock, over);
        if (state_->call) return std::nullopt;
        return state_->code;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::shared_ptr<Exchange> exchange;
        Call call;  // set while a call is due or running
        DWORD code = 0;
        bool stopping = false;

        void serve() {
            std::unique_lock lock(mutex);
            for (;;) {
                changed.wait(lock, [&] { return call || stopping; });
                if (stopping) {  // the caller is gone; a call it left due is not made
                    call = nullptr;
                    changed.notify_all();
                    return;
                }
                Call running = call;
                lock.unlock();
                DWORD result = running(*exchange) ? ERROR_SUCCESS : GetLastError();
                lock.lock();
                code = result;
                call = nullptr;
                changed.notify_all();
            }
        }
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// One request, driven from the caller's thread.
class Transfer {
public:
    Transfer(const Context& ctx, const HttpRequest& request, const HttpReceiver& receiver, Sessions& sessions,
             const SystemProxy& system)
        : ctx_(ctx),
          request_(request),
          receiver_(receiver),
          sessions_(sessions),
          system_(system),
          x_(std::make_shared<Exchange>()),
          worker_(x_) {
        if (request.timeout.count() > 0) deadline_ = Clock::now() + request.timeout;
    }

    // The exchange, and the redirect to follow next if its answer is one.
    Result<std::optional<HttpRequest>> run() {
        // Split here rather than by WinHttpCrackUrl, which loses IPv6 addresses under Wine.
        auto url = splitUrl(request_.url);
        if (!url) return fail(url.error());
        host_ = url->host;
        port_ = url->port;
        x_->url = widen(request_.url);
        auto proxy = proxyFromEnvironment(url->scheme, host_, getEnv);
        if (!proxy) return fail(proxy.error());
        if (auto s = openSession(*proxy); !s) return fail(s.error());

        x_->connection.reset(WinHttpConnect(x_->session.get(), widen(host_).c_str(), port_, 0));
        // An HTTP/1.0 request gets its answer unchunked (close-delimited): a stream's events then
        // come through Wine at once.
        bool unchunked = request_.timeout.count() == 0 && chunksHeldBack();
        if (x_->connection)
            x_->openRequest(WinHttpOpenRequest(x_->connection.get(), widen(request_.method).c_str(),
                                               widen(url->target).c_str(), unchunked ? L"HTTP/1.0" : nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                               url->scheme == "https" ? WINHTTP_FLAG_SECURE : 0));
        if (!x_->request() || !configure(*proxy)) return fail(failed(GetLastError()).error());
        if (auto s = exchange(); !s) return fail(s.error());
        // The system's proxy asking who is there gets the signed-in user, once; a streamed body can't
        // be sent again.
        if (head_.status == 407 && proxy->kind == ProxyChoice::system && !request_.bodySource &&
            useLogonCredentials(x_->request()))
            if (auto s = exchange(); !s) return fail(s.error());
        // A 408 on a kept connection is the service closing it as idle before this request reached it
        // (WinHTTP has no way to ask for a fresh connection), so the request is sent again, once.
        // https://www.rfc-editor.org/rfc/rfc9110#name-408-request-timeout
        if (head_.status == 408 && !request_.bodySource)
            if (auto s = exchange(); !s) return fail(s.error());
        // A redirect's body is never read: followed, the answer is the next address's.
        auto next = redirected(request_, head_.status, location());
        if (!next || *next) return next;
        if (auto s = readBody(); !s) return fail(s.error());
        return std::nullopt;
    }

private:
    Outcome failed(DWORD code) { return fail(errorf("%s", failureText(code, host_, port_).c_str())); }

    Outcome await(Call call) {
        auto code = worker_.run(ctx_, deadline_, std::move(call));
        if (code && *code != ERROR_SUCCESS) return failed(*code);
        if (code) return {};
        if (ctx_.cancelled()) return fail(cancelledError());
        return fail(errorf("timed out after %s", formatDuration(request_.timeout).c_str()));
    }

    // The environment's proxy, else the system's (asking a proxy script blocks, so the worker does).
    Outcome openSession(const ProxyChoice& proxy) {
        Route route;
        if (proxy.kind == ProxyChoice::named) route.proxy = widen(proxy.server);
        std::wstring origin = originOf(x_->url);
        auto known = proxy.kind == ProxyChoice::system ? sessions_.knownRoute(origin) : std::nullopt;
        if (known) route = *known;
        else if (proxy.kind == ProxyChoice::system) {
            auto direct = sessions_.forRoute({});
            if (!direct) return fail(direct.error());
            if (auto s = await([direct = *direct, system = system_](Exchange& x) {
                    x.route = systemRoute(direct.get(), x.url, system);
                    return TRUE;
                });
                !s)
                return s;
            route = x_->route;
            sessions_.rememberRoute(origin, route);
        }
        auto session = sessions_.forRoute(route);
        if (!session) return fail(session.error());
        x_->session = *session;
        return {};
    }

    BOOL configure(const ProxyChoice& proxy) {
        HINTERNET request = x_->request();
        // A stream may stay quiet for long: only a request with a time-out has one per call.
        int wait = static_cast<int>(request_.timeout.count());
        // Redirects are ours to follow (sendFollowingRedirects), by the request's rules.
        DWORD disabled = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
        if (!WinHttpSetTimeouts(request, 0, static_cast<int>(connectTimeout.count()), wait, wait) ||
            !WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled))
            return FALSE;
        // The limit libcurl keeps on the other side (Wine's WinHTTP has no such option: it may refuse it).
        DWORD headerLimit = maxHeaderBytes;
        WinHttpSetOption(request, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &headerLimit, sizeof headerLimit);
        if (proxy.user.empty()) return TRUE;
        return WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                                     widen(proxy.user).c_str(), widen(proxy.password).c_str(), nullptr);
    }

    Outcome exchange() {
        if (auto s = sendRequest(); !s) return s;
        if (auto s = await([](Exchange& x) { return WinHttpReceiveResponse(x.request(), nullptr); }); !s) return s;
        readHead();
        return {};
    }

    Outcome sendRequest() {
        x_->headers.clear();
        for (const auto& [name, value] : request_.headers) x_->headers += widen(name + ": " + value + "\r\n");
        bool streamed = static_cast<bool>(request_.bodySource);
        // The length goes in a header of its own, so a body may pass 4 GiB.
        if (streamed)
            x_->headers += widen(format("Content-Length: %lld\r\n", static_cast<long long>(request_.bodyLength)));
        if (request_.hasBody) x_->body = request_.body;
        auto sent = await([streamed](Exchange& x) {
            DWORD size = static_cast<DWORD>(x.body.size());
            return WinHttpSendRequest(x.request(), x.headers.c_str(), static_cast<DWORD>(x.headers.size()),
                                      size ? x.body.data() : WINHTTP_NO_REQUEST_DATA, size,
                                      streamed ? WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH : size, 0);
        });
        if (!sent || !streamed) return sent;
        for (;;) {
            auto n = request_.bodySource(x_->buffer.data(), x_->buffer.size());
            if (!n) return fail(n.error());
            if (*n == 0) return {};
            x_->count = static_cast<DWORD>(*n);
            if (auto s = await([](Exchange& x) {
                    DWORD written = 0;
                    return WinHttpWriteData(x.request(), x.buffer.data(), x.count, &written);
                });
                !s)
                return s;
        }
    }

    void readHead() {
        HINTERNET request = x_->request();
        DWORD status = 0, size = sizeof status;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        head_.status = static_cast<int>(status);
        std::wstring text(256, L'\0');
        size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        std::string reason;
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_TEXT, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                                WINHTTP_NO_HEADER_INDEX))
            reason = narrow(std::wstring_view(text.data(), size / sizeof(wchar_t)));
        reason = std::string(trimSpace(reason));
        if (reason.empty()) reason = reasonPhrase(head_.status);
        head_.statusText = std::to_string(head_.status) + (reason.empty() ? "" : " " + reason);
    }

    std::string location() {
        DWORD size = 0;
        WinHttpQueryHeaders(x_->request(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                            WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        if (!WinHttpQueryHeaders(x_->request(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, text.data(),
                                 &size, WINHTTP_NO_HEADER_INDEX))
            return {};
        return narrow(std::wstring_view(text.data(), size / sizeof(wchar_t)));
    }

    // The head goes to the receiver before the first piece of body, or at the end when there is none.
    void sendHead() {
        if (headSent_) return;
        headSent_ = true;
        if (receiver_.onHead) receiver_.onHead(head_);
    }

    Outcome readBody() {
        for (;;) {
            // Ask what has arrived before reading: a read waits to fill its whole buffer under Wine,
            // which would hold back the events of a stream. Nothing available is the body's end.
            if (auto s = await([](Exchange& x) {
                    DWORD available = 0;
                    x.count = 0;
                    if (!WinHttpQueryDataAvailable(x.request(), &available)) {
                        // Wine's answer to an empty chunked body, where Windows says 0 bytes; a read finds its end.
                        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return FALSE;
                        available = static_cast<DWORD>(x.buffer.size());
                    }
                    if (available == 0) return TRUE;
                    return WinHttpReadData(x.request(), x.buffer.data(),
                                           std::min(available, static_cast<DWORD>(x.buffer.size())), &x.count);
                });
                !s)
                return s;
            if (x_->count == 0) break;
            sendHead();
            if (receiver_.onBody)
                if (auto s = receiver_.onBody(std::string_view(x_->buffer.data(), x_->count)); !s) return s;
        }
        sendHead();
        return {};
    }

    const Context& ctx_;
    const HttpRequest& request_;
    const HttpReceiver& receiver_;
    Sessions& sessions_;
    const SystemProxy& system_;
    std::shared_ptr<Exchange> x_;
    Worker worker_;
    std::optional<Clock::time_point> deadline_;
    std::string host_;
    INTERNET_PORT port_ = 0;
    HttpHead head_;
    bool headSent_ = false;
};

class WinHttpTransport final : public HttpTransport {
public:
    Outcome send(const Context& ctx, const HttpRequest& request, const HttpReceiver& receiver) override {
        if (auto s = ctx.check(); !s) return s;
        std::call_once(systemProxyRead_, [this] { systemProxy_ = readSystemProxy(); });
        return sendFollowingRedirects(
            request, [&](const HttpRequest& r) { return Transfer(ctx, r, receiver, sessions_, systemProxy_).run(); });
    }

private:
    Sessions sessions_;
    std::once_flag systemProxyRead_;
    SystemProxy systemProxy_;
};

}  // namespace

std::unique_ptr<HttpTransport> newTransport() { return std::make_unique<WinHttpTransport>(); }

}  // namespace brontavel
