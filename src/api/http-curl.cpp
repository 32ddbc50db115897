#include <curl/curl.h>

#include <mutex>

#include "api/http.hpp"
#include "base/text.hpp"
#include "platform/system.hpp"

namespace {

struct Transfer {
    const HttpReceiver& receiver;
    HttpHead head;
    bool headSent = false;
    Error stopped;
    bool wasStopped = false;
    CURL* easy;

    void sendHead() {
        if (headSent) return;
        headSent = true;
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        head.status = static_cast<int>(code);
        // HTTP/2 carries no reason phrase; use the standard one then.
        std::string reason = head.statusText.empty() ? std::string(reasonPhrase(head.status)) : head.statusText;
        head.statusText = std::to_string(code) + (reason.empty() ? "" : " " + reason);
        if (receiver.onHead) receiver.onHead(head);
    }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (startsWith(line, "HTTP/")) {
        // "HTTP/1.1 404 Not Found": keep the phrase of the last status line.
        std::string_view rest = trimSpace(line);
        size_t first = rest.find(' ');
        size_t second = first == std::string_view::npos ? first : rest.find(' ', first + 1);
        t->head.statusText = second == std::string_view::npos ? "" : std::string(trimSpace(rest.substr(second + 1)));
    }
    return size * count;
}

size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->sendHead();
    if (!t->receiver.onBody) return size * count;
    if (auto s = t->receiver.onBody(std::string_view(data, size * count)); !s) {
        t->stopped = s.error();
        t->wasStopped = true;
        return 0;
    }
    return size * count;
}

class CurlTransport final : public HttpTransport {
public:
    CurlTransport() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi_ = curl_multi_init();
    }
    ~CurlTransport() override { curl_multi_cleanup(multi_); }

    Status send(const Context& ctx, const HttpRequest& request, const HttpReceiver& receiver) override {
        if (auto s = ctx.check(); !s) return s;
        CURL* easy = curl_easy_init();
        if (easy == nullptr) return fail(errorf("couldn't start an HTTP transfer"));
        Transfer transfer{.receiver = receiver, .easy = easy};
        char errorText[CURL_ERROR_SIZE] = {};
        curl_slist* headers = configure(easy, request, transfer, errorText);

        curl_multi_add_handle(multi_, easy);
        CURLcode result = CURLE_OK;
        bool cancelled = false;
        {
            auto wake = ctx.onCancel([this] { curl_multi_wakeup(multi_); });
            for (bool done = false; !done;) {
                int running = 0;
                curl_multi_perform(multi_, &running);
                int queued = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
                    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                        result = msg->data.result;
                        done = true;
                    }
                }
                if (done) break;
                if (ctx.cancelled()) {
                    cancelled = true;
                    break;
                }
                curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
            }
        }
        curl_multi_remove_handle(multi_, easy);

        Status outcome;
        if (cancelled) outcome = fail(cancelledError());
        else if (transfer.wasStopped) outcome = fail(transfer.stopped);
        else if (result != CURLE_OK) outcome = fail(errorf("%s", errorText[0] ? errorText : curl_easy_strerror(result)));
        else transfer.sendHead();
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
        return outcome;
    }

private:
    static curl_slist* configure(CURL* easy, const HttpRequest& request, Transfer& transfer, char* errorText) {
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        // Only the web: an address handed to us can never reach a file or another protocol.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
        if (auto file = getEnv("SSL_CERT_FILE"); !file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, file.c_str());
        if (auto dir = getEnv("SSL_CERT_DIR"); !dir.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, dir.c_str());

        if (request.method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            if (request.hasBody || request.method == "POST") {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            }
        }

        curl_slist* headers = nullptr;
        bool contentType = false;
        for (const auto& [name, value] : request.headers) {
            contentType = contentType || toLower(name) == "content-type";
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        }
        // Send only the headers we chose.
        if (!contentType) headers = curl_slist_append(headers, "Content-Type:");
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        return headers;
    }

    CURLM* multi_;
};

}  // namespace

std::unique_ptr<HttpTransport> newCurlTransport() { return std::make_unique<CurlTransport>(); }
