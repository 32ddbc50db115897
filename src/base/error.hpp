#pragma once
// Errors are values: a kind, a one-line text and an optional cause kept reachable.
#include <expected>
#include <memory>
#include <string>

namespace brontavel {

enum class ErrorKind {
    plain,
    cancelled,    // the run's context was cancelled (Ctrl+C)
    notSignedIn,  // no token and the service wants one
    streamDone,   // a stream handler ends its stream normally
    api,          // the service rejected a request; status holds the HTTP code
    noneFound,    // a search found nothing to act on (no project for a folder, no files to deploy)
    tooLarge,     // the upload archive passed its size limit
};

struct Error {
    ErrorKind kind = ErrorKind::plain;
    std::string text;
    int status = 0;
    std::shared_ptr<const Error> cause;
};

using Outcome = std::expected<void, Error>;
template <class T>
using Result = std::expected<T, Error>;

Error errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An error with its own text that keeps cause reachable (for isCancelled and friends).
Error withCause(std::string text, const Error& cause);
// "couldn't reach %s: %w": context + ": " + the cause's text, the cause kept reachable.
Error wrap(const std::string& context, const Error& cause);
Error cancelledError();
Error apiError(int status, std::string detail);
// A search that found nothing to act on, told apart from one that failed.
Error noneFound(std::string text);
const Error& errNotSignedIn();
const Error& errDone();

// True when err or any error it wraps has the kind.
bool hasKind(const Error& err, ErrorKind kind);
inline bool isCancelled(const Error& err) { return hasKind(err, ErrorKind::cancelled); }

inline std::unexpected<Error> fail(Error err) { return std::unexpected(std::move(err)); }

}  // namespace brontavel
