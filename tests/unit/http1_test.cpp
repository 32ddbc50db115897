/*
 * Checks both directions of HTTP/1.1 as plain text, with no connection. requestMessage turns a
 * request into the bytes to send, or refuses it. AnswerReader takes an answer in pieces, passes
 * its head and body to callbacks, and tells whether the answer is complete and the connection can
 * be kept. Most answers are fed several times in pieces of different sizes, since a network may
 * cut them anywhere.
 */
#include <gtest/gtest.h>

#include "api/http1.hpp"

namespace brontavel {

TEST(RequestMessage, HeadLengthAndBodyAsSent) {
    // The result is dereferenced unchecked, so this helper is only for addresses that splitUrl
    // accepts.
    auto url = [](const char* address) { return *splitUrl(address); };
    // A POST without a body still says Content-Length: 0, while DELETE says nothing and a GET
    // drops the body it was given. With a bodySource the message ends after the head and only
    // announces bodyLength, here a number too large for 32 bits. Host repeats the port only when
    // the address has one, and keeps the brackets of an IPv6 address.
    struct Case {
        HttpRequest request;
        const char* message;
    } cases[] = {
        {{.url = "http://127.0.0.1:8080/v1/me?a=1",
          .headers = {{"Accept", "application/json"}, {"Authorization", "Bearer t"}}},
         "GET /v1/me?a=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nAccept: application/json\r\nAuthorization: Bearer "
         "t\r\n\r\n"},
        {{.method = "POST", .url = "http://localhost/v1/x", .body = "{\"a\":1}", .hasBody = true},
         "POST /v1/x HTTP/1.1\r\nHost: localhost\r\nContent-Length: 7\r\n\r\n{\"a\":1}"},
        {{.method = "POST", .url = "http://[::1]:9/v1/x"},
         "POST /v1/x HTTP/1.1\r\nHost: [::1]:9\r\nContent-Length: 0\r\n\r\n"},
        {{.method = "DELETE", .url = "http://localhost:1/v1/x"}, "DELETE /v1/x HTTP/1.1\r\nHost: localhost:1\r\n\r\n"},
        {{.url = "http://localhost:1/", .body = "dropped", .hasBody = true},
         "GET / HTTP/1.1\r\nHost: localhost:1\r\n\r\n"},
        {{.method = "PUT",
          .url = "http://localhost:1/up",
          .bodySource = [](char*, size_t) -> Result<size_t> { return 0; },
          .bodyLength = 123456789012},
         "PUT /up HTTP/1.1\r\nHost: localhost:1\r\nContent-Length: 123456789012\r\n\r\n"},
    };
    for (const auto& c : cases) {
        auto message = requestMessage(c.request, url(c.request.url.c_str()));
        ASSERT_TRUE(message) << message.error().text;
        EXPECT_EQ(*message, c.message);
    }

    // A line break in a value would start another header line, so the request is refused. The
    // error names the header but not its value, which here is a token.
    HttpRequest broken{.url = "http://localhost/", .headers = {{"Authorization", "Bearer t\r\nX-Evil: 1"}}};
    auto refused = requestMessage(broken, url("http://localhost/"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "the request header Authorization holds a line break or control character");
    // The request line is divided by spaces, so one inside the address would break it.
    EXPECT_FALSE(requestMessage({.url = "http://localhost/a b"}, url("http://localhost/a b")));
}

// What one reading left behind: the text handed to the callbacks, the error if there was one, and
// the reader's state at the end.
struct Read {
    std::string statusText, location, body, error;
    // Counts the calls of onHead, to show that interim answers don't reach it and that pieces
    // don't repeat it.
    int heads = 0;
    bool complete = false, keeps = false;
};

// Feeds raw in pieces of `piece` bytes, then tells the reader the connection closed if closeAfter.
Read readAnswer(std::string_view raw, size_t piece, bool closeAfter = false, std::string_view method = "GET") {
    AnswerReader reader(method);
    Read r;
    auto onHead = [&](const AnswerHead& a) -> Outcome {
        ++r.heads;
        r.statusText = a.head.statusText;
        r.location = a.location;
        return {};
    };
    // The body may come in many parts, so it is added up; the views are copied at once.
    auto onBody = [&](std::string_view bytes) -> Outcome {
        r.body += bytes;
        return {};
    };
    Outcome s;
    // Stops at the first error, and closed() is then not called either, so the first error is the
    // one reported. piece must be above zero or the loop would not advance.
    for (size_t i = 0; s && i < raw.size(); i += piece) s = reader.feed(raw.substr(i, piece), onHead, onBody);
    if (s && closeAfter) s = reader.closed();
    if (!s) r.error = s.error().text;
    r.complete = reader.complete();
    r.keeps = reader.keepsConnection();
    return r;
}

TEST(AnswerReader, FramesTheBodyHoweverTheBytesArrive) {
    // Each case has its own rule for where the body ends. Chunk sizes are hexadecimal: "5;x=y"
    // brings hello and "A" the ten characters of ", world!!!", 15 in all. Without a length or
    // chunks the body runs until the close, so closeAfter is set there and the connection can't be
    // kept. HEAD and 204 have no body, whatever the headers say.
    struct Case {
        const char* name;
        std::string raw;
        bool closeAfter;
        std::string_view method;
        const char* statusText;
        const char* body;
        bool keeps;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, "GET", "200 OK", "hello", true},
        {"bytes past the end are not the body", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", false, "GET",
         "200 OK", "he", true},
        {"chunked, with an extension and a trailer",
         "HTTP/1.1 201 Created\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5;x=y\r\nhello\r\nA\r\n, world!!!\r\n0\r\n"
         "X-Trailer: 1\r\n\r\n",
         false, "POST", "201 Created", "hello, world!!!", true},
        {"chunked wins over a length, and the connection is not kept",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n", false,
         "GET", "200 OK", "abcd", false},
        {"to the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\ndata: 1\n\n", true, "GET", "200 OK",
         "data: 1\n\n", false},
        {"another coding runs to the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxyz", true, "GET",
         "200 OK", "xyz", false},
        {"HTTP/1.0 closes", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", false, "GET", "200 OK", "x", false},
        {"interim answers are skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx",
         false, "PUT", "200 OK", "x", true},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, "DELETE", "204 No Content", "", true},
        {"HEAD has no body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", false, "HEAD", "200 OK", "", true},
        {"standard phrase for a bare status", "HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n", false, "GET",
         "404 Not Found", "", true},
        {"bare line feeds", "HTTP/1.1 200 Fine\nContent-Length: 2\nConnection: Keep-Alive, Close\n\nok", false, "GET",
         "200 Fine", "ok", false},
    };
    for (const auto& c : cases) {
        // The whole answer at once, then single bytes, then threes, so line ends and chunk sizes
        // are also cut in the middle.
        for (size_t piece : {c.raw.size(), size_t{1}, size_t{3}}) {
            Read r = readAnswer(c.raw, piece, c.closeAfter, c.method);
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(r.error, "");
            // For "interim answers are skipped" this shows that the 100 Continue was not passed on
            // as a head.
            EXPECT_EQ(r.heads, 1);
            EXPECT_EQ(r.statusText, c.statusText);
            EXPECT_EQ(r.body, c.body);
            EXPECT_TRUE(r.complete);
            EXPECT_EQ(r.keeps, c.keeps);
        }
    }
}

TEST(AnswerReader, KeepsTheLocationOfARedirect) {
    // The header name is matched in lower case too, and the spaces around the value are removed.
    Read r = readAnswer("HTTP/1.1 307 Temporary Redirect\r\nlocation:  /v2/x \r\nContent-Length: 0\r\n\r\n", 4);
    EXPECT_EQ(r.statusText, "307 Temporary Redirect");
    EXPECT_EQ(r.location, "/v2/x");
}

TEST(AnswerReader, RefusesWhatIsNotHttpAndAnswersCutShort) {
    const std::string notHttp = "the service's answer is not valid HTTP";
    // A chunk size that goes on for 5000 digits is refused although its line never ends. After a
    // chunk of 2 the reader expects a line break, so the third byte of "abc" is an error. At the
    // close, no bytes at all and an answer cut short get different texts; a chunked body without
    // its final 0 chunk counts as cut short.
    struct Case {
        std::string raw;
        bool closeAfter;
        std::string error;
    } cases[] = {
        {"SSH-2.0-OpenSSH\r\n\r\n", false, notHttp},
        {"HTTP/2 200\r\n\r\n", false, notHttp},
        {"HTTP/1.1 20x OK\r\n\r\n", false, notHttp},
        {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", false, notHttp},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", false, notHttp},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, notHttp},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, notHttp},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", false, notHttp},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1" + std::string(5000, '0'), false, notHttp},
        {"HTTP/1.1 200 OK\r\nX-Filler: " + std::string(100 * 1024, 'a') + "\r\n\r\n", false,
         "the service's answer has headers over 100 KB"},
        {"", true, "the service closed the connection without answering"},
        {"HTTP/1.1 200 OK\r\nContent-Le", true, "the service closed the connection before the end of its answer"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhell", true,
         "the service closed the connection before the end of its answer"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n", true,
         "the service closed the connection before the end of its answer"},
    };
    for (const auto& c : cases) {
        // The empty answer has size 0, which readAnswer can't take as a piece size, so at least 1
        // is passed.
        for (size_t piece : {std::max<size_t>(c.raw.size(), 1), size_t{7}}) {
            Read r = readAnswer(c.raw, piece, c.closeAfter);
            EXPECT_EQ(r.error, c.error) << c.raw.substr(0, 80) << " in pieces of " << piece;
            EXPECT_FALSE(r.complete);
        }
    }
}

TEST(AnswerReader, AReceiverErrorStopsReading) {
    AnswerReader reader("GET");
    std::string body;
    auto onHead = [](const AnswerHead&) -> Outcome { return {}; };
    auto onBody = [&](std::string_view bytes) -> Outcome {
        body += bytes;
        // errDone is how a receiver says that it has enough; feed must hand it back with its kind
        // intact so that the caller can tell it from a failure.
        return fail(errDone());
    };
    // Two of the six announced bytes arrive. The receiver gets them before its error counts, and
    // the answer stays incomplete.
    auto s = reader.feed("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nab", onHead, onBody);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, ErrorKind::streamDone);
    EXPECT_EQ(body, "ab");
    EXPECT_FALSE(reader.complete());
    // Bytes did arrive, so the early stop must not look like a connection that closed without
    // answering.
    EXPECT_FALSE(reader.receivedNothing());
}

}  // namespace brontavel
