#pragma once
// HTTP/1.1 as bytes: a request, and an answer read from bytes as they arrive.
// Owns no connection; the plain-http transport moves the bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "api/http.hpp"
#include "base/error.hpp"

namespace brontavel {

// request as it goes on the wire to the address url: the request line, Host, the request's own
// headers, Content-Length when a body goes with it, the empty line, and the body when it is held in
// memory (a streamed one follows). Refuses a text that would break a line: a control character, or
// a space in the address.
Result<std::string> requestMessage(const HttpRequest& request, const UrlParts& url);

struct AnswerHead {
    HttpHead head;         // statusText gets the standard phrase when the status line has none
    std::string location;  // the Location header, empty without one
};

class AnswerReader {
public:
    using OnHead = std::function<Outcome(const AnswerHead&)>;
    using OnBody = std::function<Outcome(std::string_view)>;

    // The answer to a request with this method: one to HEAD has no body, whatever its headers say.
    explicit AnswerReader(std::string_view method) : headRequest_(method == "HEAD") {}

    // Takes the next bytes of the answer: calls onHead once the head has come (interim 1xx heads
    // are skipped), then onBody with each piece of the body, chunked coding removed. Bytes past
    // the answer's end are ignored. An error from a callback stops reading and is returned.
    Outcome feed(std::string_view bytes, const OnHead& onHead, const OnBody& onBody);
    // The peer closed the connection: an error unless that completes the answer.
    Outcome closed();

    bool complete() const { return stage_ == Stage::done; }
    bool receivedNothing() const { return received_ == 0; }
    // The connection may carry the next request once this answer is complete.
    bool keepsConnection() const { return persistent_ && !toClose_; }

private:
    enum class Stage { statusLine, headerLine, sized, chunkSize, chunkData, chunkEnd, trailer, toClose, done };

    // Moves bytes up to the next line feed into pending_; true with the whole line, its end
    // removed, in line once the end has come.
    bool takeLine(std::string_view& bytes, std::string& line);
    Outcome statusLine(std::string_view line);
    Outcome headerLine(std::string_view line);
    Outcome headEnded(const OnHead& onHead);

    bool headRequest_;
    Stage stage_ = Stage::statusLine;
    std::string pending_;  // the start of a line whose end has not come yet
    size_t received_ = 0, headBytes_ = 0;
    AnswerHead head_;
    bool persistent_ = true, toClose_ = false, chunked_ = false;
    bool hasLength_ = false;
    uint64_t remaining_ = 0;  // of the body, or of the current chunk
};

}  // namespace brontavel
