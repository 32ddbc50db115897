/*
 * Builds HTTP requests to the service from a path and an optional JSON body, and turns the replies
 * into body text or an Error. Both send and doStream check the address before anything leaves,
 * then go through exchange, which sorts body chunks by status: a successful one goes to the
 * caller's callback, a rejected one is gathered in Answer for problem to word. Address, token and
 * sign-in advice are shared by all requests of a client. Paths are appended as given, so callers
 * escape their parts first with esc or queryEscape.
 */
#include "api/client.hpp"

#include <chrono>

#include "api/config.hpp"
#include "api/decode.hpp"
#include "api/json.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "platform/system.hpp"

namespace brontavel {

namespace {

constexpr size_t problemLimit = 65536;
// No answer of the API comes near this; past it a broken service would only fill memory.
constexpr size_t answerLimit = 64 << 20;
// Set by send but not by doStream, whose event stream may rightly stay open longer.
constexpr std::chrono::seconds requestTimeout{60};

}  // namespace

std::string userAgent() { return std::string("brontavel-cli/") + version; }

client::client(std::string api, std::string token, std::shared_ptr<HttpTransport> http)
    : api_(std::move(api)), token_(std::move(token)), http_(std::move(http)) {}

// The advice follows loadConfig's order: BRONTAVEL_TOKEN wins over a saved token, so while it is
// set a new login would not replace the rejected one.
client newClient(std::shared_ptr<HttpTransport> http, CredentialStore* store) {
    config c = loadConfig(store);
    client made(c.API, c.Token, std::move(http));
    made.setStoreRefusal(std::move(c.StoreRefusal));
    made.setRenewal(getEnv("BRONTAVEL_TOKEN").empty() ? "Run: brontavel login" : "Check BRONTAVEL_TOKEN");
    return made;
}

// The store's refusal counts only while there is no token; one set later through setToken hides
// it.
Error client::notSignedIn() const { return token_.empty() && storeRefusal_ ? *storeRefusal_ : errNotSignedIn(); }

struct client::Answer {
    HttpHead head;
    std::string rejected;  // the first 64 KiB of a rejected answer's body
    bool ok() const { return head.status >= 200 && head.status <= 299; }
};

std::vector<std::pair<std::string, std::string>> client::headers(std::string_view accept, bool withBody) const {
    std::vector<std::pair<std::string, std::string>> h{{"Accept", std::string(accept)}, {"User-Agent", userAgent()}};
    if (withBody) h.emplace_back("Content-Type", "application/json");
    if (!token_.empty()) h.emplace_back("Authorization", "Bearer " + token_);
    return h;
}

Outcome client::checkAddress() const {
    // Without "://" find gives npos and the whole address is taken as the scheme, so
    // "localhost:8080" falls through to the last error.
    std::string scheme = toLower(api_.substr(0, api_.find("://")));
    if (scheme == "https" || (scheme == "http" && isLoopbackUrl(api_))) return {};
    if (scheme == "http")
        return fail(
            errorf("refusing to use %s: plain http is only for this computer; use an https:// address", api_.c_str()));
    return fail(errorf("the API address %s is not an https:// address", api_.c_str()));
}

Outcome client::exchange(const Context& ctx, const HttpRequest& request, Answer& answer,
                         const std::function<Outcome(std::string_view)>& onBody) {
    HttpReceiver receiver{
        .onHead = [&](const HttpHead& h) { answer.head = h; },
        .onBody = [&](std::string_view chunk) -> Outcome {
            // The status decides where a chunk goes, so onHead must have run before the first
            // chunk arrives.
            if (answer.ok()) return onBody(chunk);
            // The inner min keeps the subtraction from wrapping below zero. With 65,000 bytes
            // held, a chunk of 1,000 adds only 536.
            answer.rejected.append(chunk.substr(0, problemLimit - std::min(problemLimit, answer.rejected.size())));
            // A rejected answer is read only as far as its message can reach.
            return answer.rejected.size() >= problemLimit ? fail(errDone()) : Outcome{};
        },
    };
    auto sent = http_->send(ctx, request, receiver);
    // Stopping early on a rejected answer is no failure, so streamDone becomes success here and
    // the caller goes on to problem. On a successful status the same error is passed on.
    if (!sent && !answer.ok() && sent.error().kind == ErrorKind::streamDone) return {};
    return sent;
}

Result<std::optional<std::string>> client::send(const Context& ctx, std::string_view method, std::string_view path,
                                                const Json* body) {
    if (auto s = checkAddress(); !s) return fail(s.error());
    HttpRequest request{.method = std::string(method), .url = api_ + std::string(path), .timeout = requestTimeout};
    if (body) {
        // Bytes that are not UTF-8 are replaced in the output; the default handler would throw.
        request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
        request.hasBody = true;
    }
    request.headers = headers("application/json", body != nullptr);
    Answer answer;
    std::string received;
    // Kept apart from sent, so that an oversized answer is reported as such and not wrapped as a
    // failure to reach the service.
    std::optional<Error> tooLarge;
    auto sent = exchange(ctx, request, answer, [&](std::string_view chunk) -> Outcome {
        // received never exceeds answerLimit, so this subtraction can't wrap, while adding the two
        // sizes first could.
        if (chunk.size() > answerLimit - received.size()) {
            tooLarge = errorf("%.*s %.*s: the answer is larger than 64 MiB", int(method.size()), method.data(),
                              int(path.size()), path.data());
            return fail(*tooLarge);
        }
        received.append(chunk);
        return {};
    });
    if (tooLarge) return fail(*tooLarge);
    if (!sent) return fail(wrap("couldn't reach " + api_, sent.error()));
    if (!answer.ok()) return fail(problem(answer, method, path));
    // No value makes doRequest skip decoding. Any other successful status with an empty body gives
    // an empty string, which the decoder refuses.
    if (answer.head.status == 204) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(received));
}

Outcome client::doStream(const Context& ctx, std::string_view path, std::string_view lastEventId,
                         const std::function<Outcome(std::string_view)>& onBody) {
    if (auto s = checkAddress(); !s) return s;
    HttpRequest request{.url = api_ + std::string(path)};
    request.headers = headers("text/event-stream", false);
    if (!lastEventId.empty()) request.headers.emplace_back("Last-Event-ID", std::string(lastEventId));
    Answer answer;
    // Errors are returned unwrapped, unlike in send, so the caller sees what ended the stream as
    // it was reported.
    if (auto sent = exchange(ctx, request, answer, onBody); !sent) return sent;
    if (!answer.ok()) return fail(problem(answer, "GET", path));
    return {};
}

namespace {

struct problemItem {
    std::string Message;
};

struct problemBody {
    std::string Detail;
    std::vector<problemItem> Errors;
};

[[maybe_unused]] Outcome decodeFields(const Fields& f, problemItem& i) { return f.text("message", i.Message); }

[[maybe_unused]] Outcome decodeFields(const Fields& f, problemBody& p) {
    (void)f.text("detail", p.Detail);  // what parses is kept, whatever else fails
    return f.record("errors", p.Errors);
}

}  // namespace

// The first entry of "errors" is preferred, then "detail", then a line such as "GET /x: Not
// Found". A body that is cut off or not JSON just leaves the earlier choices empty.
Error client::problem(const Answer& answer, std::string_view method, std::string_view path) const {
    const HttpHead& head = answer.head;
    problemBody parsed;
    (void)decodeJson(answer.rejected, parsed);
    std::string message = parsed.Detail;
    if (!parsed.Errors.empty() && !parsed.Errors[0].Message.empty()) message = parsed.Errors[0].Message;
    if (message.empty()) message = std::string(method) + " " + std::string(path) + ": " + head.statusText;
    // With no token sent, the local reason replaces whatever the service said.
    if (head.status == 401 && token_.empty()) return notSignedIn();
    // "Token expired" becomes "Token expired. Run: brontavel login"; a message that already ends
    // in a full stop gets only the space.
    if (head.status == 401 && !renewal_.empty()) message += (message.ends_with('.') ? " " : ". ") + renewal_;
    return apiError(head.status, message);
}

// A slash is escaped too, so a value stays one segment: "a/b c" becomes "a%2Fb%20c".
std::string esc(std::string_view segment) {
    static constexpr std::string_view keep = "-_.~$&+:=@";
    std::string out;
    // Unsigned, so bytes from 0x80 up format as two hex digits and not as a negative number.
    for (unsigned char c : segment) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            keep.find(static_cast<char>(c)) != std::string_view::npos)
            out += static_cast<char>(c);
        else out += format("%%%02X", c);
    }
    return out;
}

// Since "+" stands for a space, a real plus must be escaped: "a+b c" becomes "a%2Bb+c".
std::string queryEscape(std::string_view value) {
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~')
            out += static_cast<char>(c);
        else if (c == ' ') out += '+';
        else out += format("%%%02X", c);
    }
    return out;
}

}  // namespace brontavel
