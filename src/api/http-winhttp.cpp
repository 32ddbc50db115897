// The HTTP layer on WinHTTP. The blocking calls of a request run on a thread of its own, which the
// caller stops waiting for when the context is cancelled or the time-out passes: under Wine, closing
// a handle does not wake a blocked call. The body source and the receiver run on the caller's thread.
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "api/http.hpp"
#include "api/proxy.hpp"
#include "base/text.hpp"
#include "platform/system.hpp"
#include "platform/wide-windows.hpp"

namespace brontavel {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl's default, which the other side of this layer keeps.
constexpr std::chrono::milliseconds connectTimeout = std::chrono::minutes(5);
constexpr DWORD chunkSize = 64 * 1024;

struct HandleCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// By kind, not by code: Windows and Wine report an untrusted certificate as 12175 and 12157.
std::string failureText(DWORD code, const std::string& host, INTERNET_PORT port) {
    switch (code) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return format("could not resolve host %s", host.c_str());
        case ERROR_WINHTTP_CANNOT_CONNECT: return format("could not connect to %s port %u", host.c_str(), port);
        case ERROR_WINHTTP_TIMEOUT: return "the server did not answer in time";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was closed unexpectedly";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's answer is not HTTP";
        case ERROR_WINHTTP_REDIRECT_FAILED: return "a redirect could not be followed";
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

// The user's proxy settings (Internet Options).
struct SystemProxy {
    bool autoDetect = false;
    std::wstring autoConfigUrl, proxy, bypass;
};

SystemProxy readSystemProxy() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
    auto take = [](LPWSTR text) {
        std::wstring value = text ? text : L"";
        GlobalFree(text);
        return value;
    };
    return {config.fAutoDetect != FALSE, take(config.lpszAutoConfigUrl), take(config.lpszProxy),
            take(config.lpszProxyBypass)};
}

// A proxy script or automatic detection decides first; when neither gives an answer, the fixed
// proxy (if any) applies. Blocks while a script is fetched.
BOOL applySystemProxy(HINTERNET session, HINTERNET request, const std::wstring& url, const SystemProxy& system) {
    if (system.autoDetect || !system.autoConfigUrl.empty()) {
        WINHTTP_AUTOPROXY_OPTIONS options{};
        if (system.autoDetect) {
            options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
            options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        if (!system.autoConfigUrl.empty()) {
            options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
            options.lpszAutoConfigUrl = system.autoConfigUrl.c_str();
        }
        options.fAutoLogonIfChallenged = TRUE;
        WINHTTP_PROXY_INFO found{};
        if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &found)) {
            BOOL set = WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &found, sizeof found);
            GlobalFree(found.lpszProxy);
            GlobalFree(found.lpszProxyBypass);
            return set;
        }
    }
    if (system.proxy.empty()) return TRUE;
    WINHTTP_PROXY_INFO fixed{WINHTTP_ACCESS_TYPE_NAMED_PROXY, const_cast<LPWSTR>(system.proxy.c_str()),
                             system.bypass.empty() ? nullptr : const_cast<LPWSTR>(system.bypass.c_str())};
    return WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &fixed, sizeof fixed);
}

// What the calls of one request use. The worker holds it too, so it outlives a caller that gave up.
struct Exchange {
    std::shared_ptr<void> session;
    Handle connection, request;
    std::wstring url, headers;
    std::string body;  // a body sent whole
    std::vector<char> buffer = std::vector<char>(chunkSize);
    DWORD count = 0;  // bytes for the next write, or read by the last read
};

using Call = std::function<BOOL(Exchange&)>;

// Runs one request's blocking calls, one at a time, on a thread of its own.
class Worker {
public:
    explicit Worker(std::shared_ptr<Exchange> exchange) : state_(std::make_shared<State>()) {
        state_->exchange = std::move(exchange);
        std::thread([state = state_] { state->serve(); }).detach();
    }
    ~Worker() {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->changed.notify_all();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The call's error code (0 for success), or nothing when the context is cancelled or the
    // deadline passes first; the call then finishes on its own and the worker ends after it.
    std::optional<DWORD> run(const Context& ctx, std::optional<Clock::time_point> deadline, Call call) {
        auto wake = ctx.onCancel([state = state_] {
            std::lock_guard lock(state->mutex);
            state->changed.notify_all();
        });
        std::unique_lock lock(state_->mutex);
        if (!ctx.cancelled() && (!deadline || Clock::now() < *deadline)) {
            state_->call = std::move(call);
            state_->changed.notify_all();
            auto over = [&] { return !state_->call || ctx.cancelled(); };
            if (deadline) state_->changed.wait_until(lock, *deadline, over);
            else state_->changed.wait(lock, over);
            if (!state_->call) return state_->code;
        }
        return std::nullopt;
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
                if (stopping) return;  // the caller is gone; its last call, if any, has ended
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
};

// One request, driven from the caller's thread.
class Transfer {
public:
    Transfer(const Context& ctx, const HttpRequest& request, const HttpReceiver& receiver,
             std::shared_ptr<Exchange> exchange)
        : ctx_(ctx), request_(request), receiver_(receiver), x_(exchange), worker_(exchange) {
        if (request.timeout.count() > 0) deadline_ = Clock::now() + request.timeout;
    }

    Outcome run(const SystemProxy& system) {
        std::wstring url = widen(request_.url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts))
            return fail(errorf("malformed address %s", request_.url.c_str()));
        std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring object = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        host_ = narrow(host);
        port_ = parts.nPort;
        bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

        auto proxy = proxyFromEnvironment(secure ? "https" : "http", host_, getEnv);
        if (!proxy) return fail(proxy.error());
        x_->url = url;
        x_->connection.reset(WinHttpConnect(x_->session.get(), host.c_str(), port_, 0));
        if (x_->connection)
            x_->request.reset(WinHttpOpenRequest(x_->connection.get(), widen(request_.method).c_str(),
                                                 object.empty() ? L"/" : object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                 WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
        if (!x_->request || !configure(*proxy)) return failed(GetLastError());
        if (proxy->kind == ProxyChoice::system)
            if (auto s = await([system](Exchange& x) {
                    return applySystemProxy(x.session.get(), x.request.get(), x.url, system);
                });
                !s)
                return s;

        if (auto s = sendRequest(); !s) return s;
        if (auto s = await([](Exchange& x) { return WinHttpReceiveResponse(x.request.get(), nullptr); }); !s) return s;
        readHead();
        return readBody();
    }

private:
    Outcome failed(DWORD code) { return fail(errorf("%s", failureText(code, host_, port_).c_str())); }

    Outcome await(Call call) {
        auto code = worker_.run(ctx_, deadline_, std::move(call));
        if (code && *code != ERROR_SUCCESS) return failed(*code);
        if (code) return {};
        if (ctx_.cancelled()) return fail(cancelledError());
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(request_.timeout).count();
        return fail(errorf("timed out after %lld seconds", static_cast<long long>(seconds)));
    }

    BOOL configure(const ProxyChoice& proxy) {
        HINTERNET request = x_->request.get();
        // A stream may stay quiet for long: only a request with a time-out has one per call.
        int wait = static_cast<int>(request_.timeout.count());
        DWORD noCookies = WINHTTP_DISABLE_COOKIES;
        if (!WinHttpSetTimeouts(request, 0, static_cast<int>(connectTimeout.count()), wait, wait) ||
            !WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &noCookies, sizeof noCookies))
            return FALSE;
        if (proxy.kind == ProxyChoice::system) return TRUE;
        std::wstring server = widen(proxy.server);
        WINHTTP_PROXY_INFO info{.dwAccessType = WINHTTP_ACCESS_TYPE_NO_PROXY};
        if (proxy.kind == ProxyChoice::named) info = {WINHTTP_ACCESS_TYPE_NAMED_PROXY, server.data(), nullptr};
        if (!WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info)) return FALSE;
        if (proxy.user.empty()) return TRUE;
        return WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                                     widen(proxy.user).c_str(), widen(proxy.password).c_str(), nullptr);
    }

    Outcome sendRequest() {
        for (const auto& [name, value] : request_.headers) x_->headers += widen(name + ": " + value + "\r\n");
        bool streamed = static_cast<bool>(request_.bodySource);
        // The length goes in a header of its own, so a body may pass 4 GiB.
        if (streamed)
            x_->headers += widen(format("Content-Length: %lld\r\n", static_cast<long long>(request_.bodyLength)));
        if (request_.hasBody) x_->body = request_.body;
        auto sent = await([streamed](Exchange& x) {
            DWORD size = static_cast<DWORD>(x.body.size());
            return WinHttpSendRequest(x.request.get(), x.headers.c_str(), static_cast<DWORD>(x.headers.size()),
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
                    return WinHttpWriteData(x.request.get(), x.buffer.data(), x.count, &written);
                });
                !s)
                return s;
        }
    }

    void readHead() {
        HINTERNET request = x_->request.get();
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

    // The head goes to the receiver before the first piece of body, or at the end when there is none.
    void sendHead() {
        if (headSent_) return;
        headSent_ = true;
        if (receiver_.onHead) receiver_.onHead(head_);
    }

    Outcome readBody() {
        for (;;) {
            // Ask what has arrived before reading: a read waits to fill its whole buffer under Wine,
            // which would hold back the events of a stream.
            if (auto s = await([](Exchange& x) {
                    DWORD available = 0;
                    x.count = 0;
                    if (!WinHttpQueryDataAvailable(x.request.get(), &available)) return FALSE;
                    if (available == 0) return TRUE;
                    return WinHttpReadData(x.request.get(), x.buffer.data(),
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
    // One session for the run: WinHTTP keeps its connections for reuse. Each request's proxy is
    // set on the request, so the session itself goes direct.
    WinHttpTransport()
        : session_(
              WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0),
              HandleCloser{}),
          openError_(session_ ? ERROR_SUCCESS : GetLastError()) {}

    Outcome send(const Context& ctx, const HttpRequest& request, const HttpReceiver& receiver) override {
        if (auto s = ctx.check(); !s) return s;
        std::string scheme = toLower(request.url.substr(0, request.url.find("://")));
        if (scheme != "http" && scheme != "https") return fail(errorf("protocol \"%s\" not supported", scheme.c_str()));
        if (!session_) return fail(errorf("couldn't start WinHTTP: %s", failureText(openError_, {}, 0).c_str()));
        std::call_once(systemProxyRead_, [this] { systemProxy_ = readSystemProxy(); });
        auto exchange = std::make_shared<Exchange>();
        exchange->session = session_;
        return Transfer(ctx, request, receiver, exchange).run(systemProxy_);
    }

private:
    std::shared_ptr<void> session_;  // requests left running after Ctrl+C hold it too
    DWORD openError_;
    std::once_flag systemProxyRead_;
    SystemProxy systemProxy_;
};

}  // namespace

std::unique_ptr<HttpTransport> newTransport() { return std::make_unique<WinHttpTransport>(); }

}  // namespace brontavel
