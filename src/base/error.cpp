/*
 * Builds error values and searches their cause chains. Wrapping copies the cause into shared
 * storage and gives the outer error the plain kind, so a cancellation or sign-in failure
 * underneath is found only by walking the chain with hasKind.
 */
#include "base/error.hpp"

#include <cstdarg>

#include "base/text.hpp"

namespace brontavel {

Error errorf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Error err{.text = vformat(format, args)};
    va_end(args);
    return err;
}

Error withCause(std::string text, const Error& cause) {
    // status stays 0 here; a caller that wants the HTTP code must follow cause.
    return Error{.kind = ErrorKind::plain, .text = std::move(text), .cause = std::make_shared<const Error>(cause)};
}

// Wrapping "denied" with the context "open" reads "open: denied".
Error wrap(const std::string& context, const Error& cause) { return withCause(context + ": " + cause.text, cause); }

Error cancelledError() { return Error{.kind = ErrorKind::cancelled, .text = "context canceled"}; }

Error apiError(int status, std::string detail) {
    return Error{.kind = ErrorKind::api, .text = std::move(detail), .status = status};
}

Error noneFound(std::string text) { return Error{.kind = ErrorKind::noneFound, .text = std::move(text)}; }

const Error& errNotSignedIn() {
    static const Error err{.kind = ErrorKind::notSignedIn, .text = "not signed in. Run: brontavel login"};
    return err;
}

const Error& errDone() {
    static const Error err{.kind = ErrorKind::streamDone, .text = "done"};
    return err;
}

bool hasKind(const Error& err, ErrorKind kind) {
    for (const Error* e = &err; e != nullptr; e = e->cause.get())
        if (e->kind == kind) return true;
    return false;
}

}  // namespace brontavel
