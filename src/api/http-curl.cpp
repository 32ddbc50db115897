// libcurl is loaded when the first request is made, not at start: loading it and the TLS
// libraries it pulls in costs several times the rest of a start-up.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <mutex>
#include <optional>

#include "api/http.hpp"
#include "base/duration.hpp"
#include "base/text.hpp"
#include "platform/library.hpp"
#include "platform/system.hpp"

namespace brontavel {

namespace {

// decltype takes each type from curl's header without referring to the function itself, so calls
// are type-checked while the program needs no libcurl at link time.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// Null until sendOnce() has loaded the library. The callbacks and the destructor use it unchecked,
// so it must be set before any handle exists.
const CurlLibrary* lib = nullptr;

// The library, or the reason it could not be loaded.
Result<const CurlLibrary*> loadCurl() {
    static CurlLibrary api;
    static std::string problem;
    static std::once_flag once;
    // Loading is tried once per process. A failure stays in problem, so later calls return the
    // same error without trying again.
    std::call_once(once, [] {
        auto library = Library::load("libcurl.so.4");
        if (!library) {
            problem = library.error().text;
            return;
        }
        // Casts each symbol to the type of the field it fills. Only the first missing name is kept
        // for the error.
        auto load = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(library->symbol(name));
            if (fn == nullptr && problem.empty()) problem = std::string("libcurl has no ") + name;
        };
        load(api.global_init, "curl_global_init");
        load(api.easy_init, "curl_easy_init");
        load(api.easy_setopt, "curl_easy_setopt");
        load(api.easy_getinfo, "curl_easy_getinfo");
        load(api.easy_cleanup, "curl_easy_cleanup");
        load(api.easy_strerror, "curl_easy_strerror");
        load(api.multi_init, "curl_multi_init");
        load(api.multi_cleanup, "curl_multi_cleanup");
        load(api.multi_add_handle, "curl_multi_add_handle");
        load(api.multi_remove_handle, "curl_multi_remove_handle");
        load(api.multi_perform, "curl_multi_perform");
        load(api.multi_info_read, "curl_multi_info_read");
        load(api.multi_poll, "curl_multi_poll");
        load(api.multi_wakeup, "curl_multi_wakeup");
        load(api.slist_append, "curl_slist_append");
        load(api.slist_free_all, "curl_slist_free_all");
        // Runs only when every symbol was found, so global_init can't be null here, and call_once
        // keeps it to one call per process.
        if (problem.empty()) api.global_init(CURL_GLOBAL_DEFAULT);
    });
    if (!problem.empty()) return fail(errorf("couldn't load libcurl: %s", problem.c_str()));
    return &api;
}

// What one request shares with its callbacks. libcurl holds a bare pointer to it, so it must stay
// in place until the transfer is over, and the request and receiver it refers to must live as
// long. The callbacks run inside multi_perform, on the thread that called sendOnce().
struct Transfer {
    const HttpReceiver& receiver;
    const HttpRequest& request;
    HttpHead head;
    bool headSent = false;
    std::string location;                 // the Location header of the last answer
    std::optional<HttpRequest> redirect;  // where to go next instead of handing over this answer
    std::optional<Error> stopped;         // why a callback stopped the transfer
    CURL* easy;

    // The head goes to the receiver, unless the answer is a redirect: followed, its body is dropped.
    void sendHead() {
        // onWrite() calls this for each piece of body and sendOnce() once more at the end, but the
        // receiver must get one head at most.
        if (headSent) return;
        headSent = true;
        long code = 0;
        lib->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        head.status = static_cast<int>(code);
        // HTTP/2 carries no reason phrase; use the standard one then.
        std::string reason = head.statusText.empty() ? std::string(reasonPhrase(head.status)) : head.statusText;
        // Code 404 with "Not Found" becomes "404 Not Found"; a code without a phrase stays a bare
        // number.
        head.statusText = std::to_string(code) + (reason.empty() ? "" : " " + reason);
        // Three ways on: an error stops the transfer, a next request is kept for sendOnce() to
        // return, and an empty result means this answer is the receiver's.
        auto next = redirected(request, head.status, location);
        if (!next) stopped = next.error();
        else if (*next) redirect = std::move(*next);
        else if (receiver.onHead) receiver.onHead(head);
    }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (startsWith(line, "HTTP/")) {
        // "HTTP/1.1 404 Not Found": keep the phrase of the last status line.
        std::string_view rest = trimSpace(line);
        // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the phrase starts at 13.
        // "HTTP/2 200" has no second space, which leaves the phrase empty for sendHead() to fill
        // in.
        size_t first = rest.find(' ');
        size_t second = first == std::string_view::npos ? first : rest.find(' ', first + 1);
        t->head.statusText = second == std::string_view::npos ? "" : std::string(trimSpace(rest.substr(second + 1)));
        // One transfer can bring several heads, such as an interim 100 before the final answer; a
        // Location from an earlier one must not carry over.
        t->location.clear();
    } else if (toLower(line.substr(0, 9)) == "location:") {
        t->location = trimSpace(line.substr(9));
    }
    return size * count;
}

// Returning 0 tells libcurl the body has ended. An error is kept in stopped, because the abort
// code alone can't carry its text.
size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    auto n = t->request.bodySource(buffer, size * count);
    if (!n) {
        t->stopped = n.error();
        return CURL_READFUNC_ABORT;
    }
    return *n;
}

// Body data comes only after the headers are complete, so the first piece is the moment to settle
// the head.
size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->sendHead();
    // Taking fewer bytes than offered makes libcurl end the transfer with a write error;
    // sendOnce() looks at stopped first and reports the real reason.
    if (t->stopped) return 0;
    if (t->redirect || !t->receiver.onBody) return size * count;
    if (auto s = t->receiver.onBody(std::string_view(data, size * count)); !s) {
        t->stopped = s.error();
        return 0;
    }
    return size * count;
}

// One multi handle serves all requests of a transport and keeps their connections, so a later GET
// can reuse one. libcurl doesn't allow a handle to be used from two threads at once, so sends on
// one transport must not overlap.
class CurlTransport final : public HttpTransport {
public:
    CurlTransport() = default;
    ~CurlTransport() override {
        // Without a first request multi_ is null, and lib may be null too.
        if (multi_) lib->multi_cleanup(multi_);
    }

    Outcome send(const Context& ctx, const HttpRequest& request, const HttpReceiver& receiver) override {
        return sendFollowingRedirects(request, [&](const HttpRequest& r) { return sendOnce(ctx, r, receiver); });
    }

private:
    // Sends one request and waits for its end. The result holds the next request if the answer is
    // a redirect, and is empty once the answer has gone to the receiver.
    Result<std::optional<HttpRequest>> sendOnce(const Context& ctx, const HttpRequest& request,
                                                const HttpReceiver& receiver) {
        if (auto s = ctx.check(); !s) return fail(s.error());
        if (multi_ == nullptr) {
            auto loaded = loadCurl();
            if (!loaded) return fail(loaded.error());
            lib = *loaded;
            multi_ = lib->multi_init();
        }
        CURL* easy = lib->easy_init();
        if (easy == nullptr) return fail(errorf("couldn't start an HTTP transfer"));
        Transfer transfer{.receiver = receiver, .request = request, .easy = easy};
        // Starts out zeroed, so an empty text later means that libcurl left no message and
        // easy_strerror() has to supply one.
        char errorText[CURL_ERROR_SIZE] = {};
        curl_slist* headers = configure(easy, request, transfer, errorText);

        lib->multi_add_handle(multi_, easy);
        CURLcode result = CURLE_OK;
        bool cancelled = false;
        {
            // Cancelling may happen on another thread, and curl_multi_wakeup is the one multi call
            // allowed from there. A wake-up sent before multi_poll starts isn't lost: the next
            // poll returns at once.
            auto wake = ctx.onCancel([this] { lib->multi_wakeup(multi_); });
            for (bool done = false; !done;) {
                int running = 0;
                lib->multi_perform(multi_, &running);
                int queued = 0;
                while (CURLMsg* msg = lib->multi_info_read(multi_, &queued)) {
                    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                        // Copied out now, because the message is no longer valid once the handle
                        // is removed.
                        result = msg->data.result;
                        done = true;
                    }
                }
                if (done) break;
                // Checked after the finished messages, so a transfer that completed in this round
                // counts as done even if the context was cancelled meanwhile.
                if (ctx.cancelled()) {
                    cancelled = true;
                    break;
                }
                // Sleeps until there is socket activity, a wake-up or a libcurl timer, for one
                // second at most.
                lib->multi_poll(multi_, nullptr, 0, 1000, nullptr);
            }
        }
        lib->multi_remove_handle(multi_, easy);

        // An answer without a body never reaches onWrite(), so its head is handed over here. This
        // can still set stopped or redirect, so it must come before the outcome is chosen.
        if (!cancelled && !transfer.stopped && result == CURLE_OK) transfer.sendHead();
        Result<std::optional<HttpRequest>> outcome = std::move(transfer.redirect);
        // The order decides which reason is reported: an onBody error also leaves a write error in
        // result, and the receiver's own error has to win.
        if (cancelled) outcome = fail(cancelledError());
        else if (transfer.stopped) outcome = fail(*transfer.stopped);
        else if (result == CURLE_OUT_OF_MEMORY && !transfer.headSent)
            outcome = fail(headerTooLarge());  // libcurl's only word for a header line over its limit
        else if (result == CURLE_OPERATION_TIMEDOUT && request.timeout.count() > 0)
            outcome = fail(errorf("timed out after %s", formatDuration(request.timeout).c_str()));
        else if (result != CURLE_OK)
            outcome = fail(errorf("%s", asClause(errorText[0] ? errorText : lib->easy_strerror(result)).c_str()));
        lib->slist_free_all(headers);
        lib->easy_cleanup(easy);
        return outcome;
    }

    // libcurl copies the string options, but only borrows the error buffer, the header list and
    // the POST body. Those must stay alive until the transfer ends; the caller frees the returned
    // list.
    static curl_slist* configure(CURL* easy, const HttpRequest& request, Transfer& transfer, char* errorText) {
        lib->easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        lib->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        lib->easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        // Only the web: an address handed to us can never reach a file or another protocol.
        lib->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are ours to follow (sendFollowingRedirects), by the request's rules.
        lib->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // Zero means no limit to libcurl. The time starts anew with each sendOnce(), so every
        // redirect followed gets its own.
        lib->easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
        // libcurl sends a request again by itself when a kept connection turns out closed, even
        // after the service read it: a request that changes something goes on a new connection.
        if (request.method != "GET") lib->easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        if (auto file = getEnv("SSL_CERT_FILE"); !file.empty()) lib->easy_setopt(easy, CURLOPT_CAINFO, file.c_str());
        if (auto dir = getEnv("SSL_CERT_DIR"); !dir.empty()) lib->easy_setopt(easy, CURLOPT_CAPATH, dir.c_str());

        if (request.bodySource) {
            lib->easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            // An upload would go out as PUT; this puts the request's own method in its place.
            lib->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            lib->easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.bodyLength));
            lib->easy_setopt(easy, CURLOPT_READFUNCTION, onRead);
            lib->easy_setopt(easy, CURLOPT_READDATA, &transfer);
        } else if (request.method == "GET") {
            lib->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            lib->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            if (request.hasBody || request.method == "POST") {
                // The size is given separately, so the body may contain zero bytes. A POST without
                // a body still comes here and is sent with length 0.
                lib->easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
                lib->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            }
        }

        curl_slist* headers = nullptr;
        bool contentType = false, accept = false;
        for (const auto& [name, value] : request.headers) {
            contentType = contentType || toLower(name) == "content-type";
            accept = accept || toLower(name) == "accept";
            headers = lib->slist_append(headers, (name + ": " + value).c_str());
        }
        // Send only the headers we chose, not libcurl's defaults.
        if (!contentType) headers = lib->slist_append(headers, "Content-Type:");
        if (!accept) headers = lib->slist_append(headers, "Accept:");
        // A name with nothing after the colon removes that header. Left in, Expect could make
        // libcurl hold back a larger body while it waits for a 100 answer.
        headers = lib->slist_append(headers, "Expect:");
        lib->easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

        lib->easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
        lib->easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        lib->easy_setopt(easy, CURLOPT_WRITEFUNCTION, onWrite);
        lib->easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        return headers;
    }

    CURLM* multi_ = nullptr;
};

}  // namespace

// Creating a transport doesn't touch libcurl, so a missing library shows up as the error of the
// first send().
std::unique_ptr<HttpTransport> newTransport() { return std::make_unique<CurlTransport>(); }

}  // namespace brontavel
