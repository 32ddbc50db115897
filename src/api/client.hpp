#pragma once
// The one way to call the service's API: plain JSON requests and streamed answers.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "api/http.hpp"
#include "base/context.hpp"
#include "base/error.hpp"

namespace brontavel {

using Json = nlohmann::json;  // request bodies; api/json.hpp has the whole type

// Decodes an answer into a record or a list of records (defined in api/decode.hpp; the records'
// instances are made once, in api/records.cpp).
template <class T>
Outcome decodeAnswer(std::string_view text, T& out);

// "brontavel-cli/" and the version, sent with every request.
std::string userAgent();

class client {
public:
    client(std::string api, std::string token, std::shared_ptr<HttpTransport> http);

    const std::string& api() const { return api_; }
    const std::string& token() const { return token_; }
    // A token being tried (login) is not one to renew, so a rejection of it gets no advice.
    void setToken(std::string token) {
        token_ = std::move(token);
        renewal_.clear();
    }
    // What to do when the service rejects the token: appended to its error.
    void setRenewal(std::string advice) { renewal_ = std::move(advice); }
    // Why there is no token: errNotSignedIn, or the credential store's refusal to give the one it keeps.
    Error notSignedIn() const;
    const std::optional<Error>& storeRefusal() const { return storeRefusal_; }
    void setStoreRefusal(std::optional<Error> refusal) { storeRefusal_ = std::move(refusal); }

    // Sends method path (appended to the API address) with an optional JSON body and decodes a
    // successful answer into out, when given.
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

    // GETs an event stream at path, resuming after lastEventId when given; its body goes to onBody as
    // it arrives. Fails with the service's error when it rejects the stream, else with what ended it.
    Outcome doStream(const Context& ctx, std::string_view path, std::string_view lastEventId,
                     const std::function<Outcome(std::string_view)>& onBody);

private:
    struct Answer;

    // Refuses plain http to anything but this computer, so the token never crosses a network in the clear.
    Outcome checkAddress() const;
    std::vector<std::pair<std::string, std::string>> headers(std::string_view accept, bool withBody) const;
    // Sends request; a successful answer's body goes to onBody, a rejected one is kept in answer.
    Outcome exchange(const Context& ctx, const HttpRequest& request, Answer& answer,
                     const std::function<Outcome(std::string_view)>& onBody);
    // The error for a rejected answer.
    Error problem(const Answer& answer, std::string_view method, std::string_view path) const;
    // The body of a successful answer; none for 204.
    Result<std::optional<std::string>> send(const Context& ctx, std::string_view method, std::string_view path,
                                            const Json* body);

    std::string api_;
    std::string token_;
    std::optional<Error> storeRefusal_;
    std::string renewal_;
    std::shared_ptr<HttpTransport> http_;
};

class CredentialStore;

// A client from the settings (read afresh, the token from store first) over the run's transport.
client newClient(std::shared_ptr<HttpTransport> http, CredentialStore* store = nullptr);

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
    if (auto s = decodeAnswer(**answer, *out); !s)
        return fail(wrap(std::string(method) + " " + std::string(path), s.error()));
    return {};
}

}  // namespace brontavel
