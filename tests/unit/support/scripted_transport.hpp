#pragma once
// The HTTP transport of the unit tests: answers from a script, records what it was sent.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "api/http.hpp"

namespace brontavel {

class ScriptedTransport : public HttpTransport {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string reason;  // empty: the standard phrase for the status
    };

    // The answers in the order requests come; the last one repeats. None: 200 with an empty body.
    std::vector<Answer> answers;
    std::vector<HttpRequest> sent;
    // Bodies are handed over this many bytes at a time, so readers must join the pieces.
    size_t chunkSize = 7;
    size_t bodyBytesTaken = 0;

    ScriptedTransport() = default;
    explicit ScriptedTransport(std::vector<Answer> script) : answers(std::move(script)) {}

    Outcome send(const Context& ctx, const HttpRequest& request, const HttpReceiver& receiver) override {
        if (auto s = ctx.check(); !s) return s;
        sent.push_back(request);
        Answer a = answers.empty() ? Answer{} : answers[std::min(sent.size(), answers.size()) - 1];
        std::string reason = a.reason.empty() ? std::string(reasonPhrase(a.status)) : a.reason;
        receiver.onHead({a.status, std::to_string(a.status) + (reason.empty() ? "" : " " + reason)});
        for (size_t i = 0; i < a.body.size(); i += chunkSize) {
            auto chunk = std::string_view(a.body).substr(i, chunkSize);
            bodyBytesTaken += chunk.size();
            if (auto s = receiver.onBody(chunk); !s) return s;
        }
        return {};
    }

    // The value of a header of the nth request sent, empty when it has none.
    std::string header(size_t n, std::string_view name) const {
        for (const auto& [key, value] : sent.at(n).headers)
            if (key == name) return value;
        return "";
    }
};

}  // namespace brontavel
