/*
 * Turns a request into HTTP/1.1 text and takes an answer apart from bytes that may be split
 * anywhere. feed is a state machine: stage_ says what the next bytes mean, takeLine gathers lines
 * across calls in pending_, and statusLine, headerLine and headEnded settle how the body is
 * framed. remaining_ then counts down the body or the current chunk. A reader serves one exchange,
 * because its totals are never reset; the caller feeds it until complete() and calls closed() if
 * the connection ends first.
 */
#include "api/http1.hpp"

#include <algorithm>
#include <charconv>

#include "base/text.hpp"

namespace brontavel {

namespace {

constexpr size_t maxHeadBytes = 100 * 1024;  // as much as the other transports read
constexpr size_t maxChunkLine = 4096;        // a chunk's size with its extensions, or a trailer line

Error notHttp() { return errorf("the service's answer is not valid HTTP"); }

// Control characters and spaces would end the line early or start another: a request can't carry them.
bool fitsOnALine(std::string_view text, bool spaces) {
    for (char c : text) {
        // char may be signed; without the cast, UTF-8 bytes from 0x80 up would be negative and
        // count as control characters.
        auto byte = static_cast<unsigned char>(c);
        bool blank = byte == ' ' || byte == '\t';
        if (blank ? !spaces : byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

// Transfer-Encoding and Connection hold comma-separated lists of tokens.
bool hasToken(std::string_view list, std::string_view token) {
    // Each round moves start past the comma, or past the end of the list after the last item. The
    // token to find must be given in lower case.
    for (size_t start = 0; start <= list.size();) {
        size_t end = std::min(list.find(',', start), list.size());
        if (toLower(trimSpace(list.substr(start, end - start))) == token) return true;
        start = end + 1;
    }
    return false;
}

// Codings are listed in the order they were applied, so the last is the outermost: "gzip, chunked"
// arrives in chunks.
std::string_view lastToken(std::string_view list) {
    size_t comma = list.rfind(',');
    return trimSpace(comma == std::string_view::npos ? list : list.substr(comma + 1));
}

}  // namespace

Result<std::string> requestMessage(const HttpRequest& request, const UrlParts& url) {
    // A space in either would split the request line into more than its three parts.
    if (!fitsOnALine(url.target, false) || !fitsOnALine(request.method, false))
        return fail(errorf("malformed address"));
    std::string message = request.method + " " + url.target + " HTTP/1.1\r\nHost: " + url.host;
    // Host names the port only when it differs from the scheme's default, as in "localhost:8080"
    // for http.
    if (url.port != (url.scheme == "https" ? 443 : 80)) message += ":" + std::to_string(url.port);
    message += "\r\n";
    for (const auto& [name, value] : request.headers) {
        // The header's name only: its value may be the token.
        if (!fitsOnALine(name, false) || !fitsOnALine(value, true))
            return fail(errorf("the request header %s holds a line break or control character", name.c_str()));
        message += name + ": " + value + "\r\n";
    }
    // A GET never carries a body; a POST always says how long its body is, if only 0.
    bool inMemory = request.method != "GET" && (request.hasBody || request.method == "POST");
    if (request.bodySource) message += "Content-Length: " + std::to_string(request.bodyLength) + "\r\n";
    else if (inMemory) message += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    message += "\r\n";
    // Sends the bytes counted in Content-Length above. A streamed body is written after this
    // message by the caller.
    if (inMemory && !request.bodySource) message += request.body;
    return message;
}

// Without a line feed all the bytes go into pending_ and the next call carries on from there. The
// "\r" is removed only once the "\n" has come, so the two may arrive in separate pieces; a bare
// "\n" ends a line too.
bool AnswerReader::takeLine(std::string_view& bytes, std::string& line) {
    size_t end = bytes.find('\n');
    size_t taken = end == std::string_view::npos ? bytes.size() : end + 1;
    pending_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (end == std::string_view::npos) return false;
    pending_.pop_back();
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    line = std::move(pending_);
    pending_.clear();
    return true;
}

Outcome AnswerReader::statusLine(std::string_view line) {
    // "HTTP/1.1 404 Not Found"
    if (!startsWith(line, "HTTP/1.") || line.size() < 12 || line[8] != ' ') return fail(notHttp());
    int status = 0;
    auto [end, ec] = std::from_chars(line.data() + 9, line.data() + 12, status);
    // In "HTTP/1.1 404" the code fills positions 9 to 11. It must be three digits followed by a
    // space or the end, so "4045" is refused.
    if (ec != std::errc{} || end != line.data() + 12 || status < 100 || (line.size() > 12 && line[12] != ' '))
        return fail(notHttp());
    std::string reason(trimSpace(line.substr(std::min<size_t>(13, line.size()))));
    if (reason.empty()) reason = reasonPhrase(status);
    // A fresh head and cleared flags keep an interim answer's Location and framing from leaking
    // into the real answer.
    head_ = AnswerHead{
        .head = {.status = status, .statusText = std::to_string(status) + (reason.empty() ? "" : " " + reason)}};
    persistent_ = line[7] == '1';  // HTTP/1.0 closes after each answer
    chunked_ = toClose_ = hasLength_ = false;
    return {};
}

Outcome AnswerReader::headerLine(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return fail(notHttp());
    std::string name = toLower(line.substr(0, colon));
    std::string_view value = trimSpace(line.substr(colon + 1));
    if (name == "content-length") {
        uint64_t length = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        // remaining_ still holds the earlier length, so a repeated Content-Length passes only when
        // it says the same.
        if (ec != std::errc{} || end != value.data() + value.size() || (hasLength_ && length != remaining_))
            return fail(notHttp());
        hasLength_ = true;
        remaining_ = length;
    } else if (name == "transfer-encoding") {
        // Only chunked is taken apart; a body in another coding runs to the close.
        chunked_ = toLower(lastToken(value)) == "chunked";
        toClose_ = !chunked_;
    } else if (name == "connection") {
        if (hasToken(value, "close")) persistent_ = false;
    } else if (name == "location") {
        head_.location = value;
    }
    return {};
}

// The order of the tests matters: answers that can't have a body come first, whatever their
// headers say, then chunked, then a length, and last a body that runs to the close.
Outcome AnswerReader::headEnded(const OnHead& onHead) {
    int status = head_.head.status;
    if (status < 200 && status != 101) {  // an interim answer: the real one follows
        stage_ = Stage::statusLine;
        return {};
    }
    if (headRequest_ || status == 101 || status == 204 || status == 304) {
        stage_ = Stage::done;
    } else if (chunked_) {
        stage_ = Stage::chunkSize;
        if (hasLength_) persistent_ = false;  // both framings: the peer can't be trusted to agree on the end
    } else if (hasLength_ && !toClose_) {
        // An empty body has to be done at once: feed takes no step without bytes, so Stage::sized
        // would wait for more.
        stage_ = remaining_ == 0 ? Stage::done : Stage::sized;
    } else {
        stage_ = Stage::toClose;
        toClose_ = true;
    }
    return onHead(head_);
}

Outcome AnswerReader::feed(std::string_view bytes, const OnHead& onHead, const OnBody& onBody) {
    received_ += bytes.size();
    std::string line;
    // Passes on what is at hand, up to the end of the body or chunk. With remaining_ at 10 and 4
    // bytes here, onBody gets 4, 6 remain and the stage stays.
    auto body = [&](Stage next) -> Outcome {
        size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, bytes.size()));
        std::string_view piece = bytes.substr(0, n);
        bytes.remove_prefix(n);
        remaining_ -= n;
        if (remaining_ == 0) stage_ = next;
        return piece.empty() ? Outcome{} : onBody(piece);
    };
    while (!bytes.empty() && stage_ != Stage::done) {
        Outcome step;
        switch (stage_) {
            case Stage::statusLine:
            case Stage::headerLine: {
                size_t before = bytes.size();
                bool whole = takeLine(bytes, line);
                // Counts bytes as they are taken, so a line that never ends still meets the limit.
                // Interim heads add to the same total.
                headBytes_ += before - bytes.size();
                if (headBytes_ > maxHeadBytes) return fail(headerTooLarge());
                if (!whole) break;
                if (stage_ == Stage::statusLine) {
                    step = statusLine(line);
                    stage_ = Stage::headerLine;
                } else {
                    step = line.empty() ? headEnded(onHead) : headerLine(line);
                }
                break;
            }
            case Stage::sized: step = body(Stage::done); break;
            case Stage::chunkData: step = body(Stage::chunkEnd); break;
            case Stage::chunkSize:
            case Stage::chunkEnd:
            case Stage::trailer: {
                if (!takeLine(bytes, line)) {
                    // Stops pending_ from growing without bound while the line feed is awaited.
                    if (pending_.size() > maxChunkLine) return fail(notHttp());
                    break;
                }
                if (stage_ == Stage::chunkEnd) {
                    // Only a line end may follow a chunk's data; anything else means that the
                    // chunk's size didn't match.
                    if (!line.empty()) return fail(notHttp());
                    stage_ = Stage::chunkSize;
                } else if (stage_ == Stage::trailer) {
                    if (line.empty()) stage_ = Stage::done;
                } else {
                    // Extensions after ";" are dropped and the size is hexadecimal: "1a;x=y"
                    // announces 26 bytes.
                    std::string_view size = trimSpace(std::string_view(line).substr(0, line.find(';')));
                    auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), remaining_, 16);
                    if (size.empty() || ec != std::errc{} || end != size.data() + size.size()) return fail(notHttp());
                    // A zero size is the last chunk. Trailer lines after it are dropped until an
                    // empty one ends the answer.
                    stage_ = remaining_ == 0 ? Stage::trailer : Stage::chunkData;
                }
                break;
            }
            case Stage::toClose:
                step = onBody(bytes);
                bytes = {};
                break;
            case Stage::done: break;
        }
        if (!step) return step;
    }
    return {};
}

// The close is the proper end only for a body without a length or chunks; in the other unfinished
// stages the answer was cut short.
Outcome AnswerReader::closed() {
    if (stage_ == Stage::toClose) stage_ = Stage::done;
    if (stage_ == Stage::done) return {};
    if (received_ == 0) return fail(errorf("the service closed the connection without answering"));
    return fail(errorf("the service closed the connection before the end of its answer"));
}

}  // namespace brontavel
