#pragma once
// The one way to call the service's JSON API.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/decode.hpp"
#include "api/http.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "base/version.hpp"

namespace brontavel {

// "brontavel-cli/" and the version, sent with every request.
std::string userAgent();

class client {
public:
    client(std::string api, std::string token, std::shared_ptr<HttpTransport> http);

    const std::string& api() const { return api_; }
    const std::string& token() const { return token_; }
    void setToken(std::string token) { token_ = std::move(token); }

    // Sends method path (appended to the API address) with an optional JSON body and
    // decodes a successful answer into out, when given.
    template <class T>
    Outcome doRequest(const Context& ctx, std::string_view method, std::string_view path, const Json* body, T* out);
    Outcome doRequest(const Context& ctx, std::string_view method, std::string_view path, const Json* body = nullptr) {
        auto answer = send(ctx, method, path, body);
        if (!answer) return fail(answer.error());
        return {};
    }
    template <class T>
    Outcome get(const Context& ctx, std::string_view path, T& out) {
        return doRequest(ctx, "GET", path, nullptr, &out);
    }

    // The error for a rejected answer with this head and (at most 64 KiB of) body.
    Error problem(const HttpHead& head, std::string_view body, std::string_view method, std::string_view path) const;

    struct Answer {
        HttpHead head;
        std::string rejected;  // the first 64 KiB of a rejected answer's body
        bool ok() const { return head.status >= 200 && head.status <= 299; }
    };
    // Sends request; a successful answer's body goes to onBody as it arrives, a rejected one is kept
    // in answer.rejected. Fails only when no complete answer arrived, or onBody failed.
    Outcome exchange(const Context& ctx, const HttpRequest& request, Answer& answer,
                     const std::function<Outcome(std::string_view)>& onBody);
    // Refuses plain http to anything but this computer, so the token never crosses a network in the clear.
    Outcome checkAddress() const;

    HttpTransport& http() { return *http_; }

private:
    // The headers every API request carries.
    std::vector<std::pair<std::string, std::string>> headers(bool withBody) const;
    // The body of a successful answer; none for 204.
    Result<std::optional<std::string>> send(const Context& ctx, std::string_view method, std::string_view path,
                                            const Json* body);

    std::string api_;
    std::string token_;
    std::shared_ptr<HttpTransport> http_;
};

// A client from the settings, sharing one transport for the whole run.
client newClient();

// Percent-encodes one path segment.
std::string esc(std::string_view segment);
// Encodes a query value: letters, digits and "-_.~" stay, a space becomes "+", the rest %XX.
std::string queryEscape(std::string_view value);

template <class T>
Outcome client::doRequest(const Context& ctx, std::string_view method, std::string_view path, const Json* body,
                          T* out) {
    auto answer = send(ctx, method, path, body);
    if (!answer) return fail(answer.error());
    if (out == nullptr || !answer->has_value()) return {};
    std::string request = std::string(method) + " " + std::string(path);
    auto value = parseJson(**answer);
    if (!value) return fail(errorf("%s: %s", request.c_str(), value.error().text.c_str()));
    if (auto s = decodeRecord(*value, *out); !s) return fail(wrap(request + ": unexpected answer", s.error()));
    return {};
}

}  // namespace brontavel
