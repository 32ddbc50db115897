/*
 * Sends a packed archive to storage and has the service deploy it. Each round of uploadAndDeploy
 * asks the service for an upload, checks the address it got, streams the file there with
 * putArchive and, once storage accepts it, requests the deployment by the upload's ID. Only a
 * failed transfer leads to another round; an error from the service ends the run.
 */
#include "deploy/upload.hpp"

#include "api/endpoints.hpp"
#include "api/json.hpp"
#include "base/text.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {

// Applies to one PUT, not to the attempts together.
constexpr std::chrono::minutes putTimeout{30};
constexpr int attempts = 3;
constexpr size_t storageBodyShown = 300;

Outcome checkStorageAddress(const std::string& url) {
    std::string scheme = toLower(url.substr(0, url.find("://")));
    if (scheme == "https" || (scheme == "http" && isLoopbackUrl(url))) return {};
    return fail(errorf("refusing to upload to %s: not an https:// address", url.c_str()));
}

}  // namespace

gitDetails gitInfo(const gitQuery::CommitFacts& facts) {
    gitDetails g;
    g.commit = facts.commit.value_or("");
    // Without a commit the branch and subject are dropped too, so the fields are never half filled
    // from a folder with no history.
    if (g.commit.empty()) return {};
    g.branch = facts.branch.value_or("");
    // git answers "HEAD" for the branch when the checkout is detached, which is no branch name.
    if (g.branch == "HEAD") g.branch.clear();
    g.message = facts.subject.value_or("");
    if (facts.changed.value_or(false)) g.message += " (with uncommitted changes)";
    return g;
}

Json topEntries(const archive& a) {
    Json files = Json::array();
    for (const auto& e : a.top) files.push_back({{"name", e.Name}, {"type", e.Type}});
    return files;
}

void progress::write(size_t bytes, std::chrono::steady_clock::time_point now) {
    // Counted before the time test, so a chunk that isn't drawn still shows in the next drawing.
    // With chunks at 0, 50 and 120 ms, the second is only counted and the third draws both.
    sent_ += static_cast<int64_t>(bytes);
    if (now - last_ <= std::chrono::milliseconds(100) && sent_ != total_) return;
    last_ = now;
    // Spaces, not an erase sequence, cover what a longer drawing left: a console that counts the
    // sequence's characters as shown (Wine's) would wrap it.
    std::string line = progressLine(label_, sent_, total_, columns_);
    size_t width = codePoints(withoutColor(line));
    out_ << "\r" << line << std::string(shown_ > width ? shown_ - width : 0, ' ') << std::flush;
    shown_ = width;
}

void progress::done() { out_ << "\r" << std::string(shown_, ' ') << "\r" << std::flush; }

Outcome putArchive(const Context& ctx, HttpTransport& http, Io& io, const std::string& url, const archive& a) {
    // Stays empty when the error stream has no width, so each use below tests it first.
    std::optional<progress> bar;
    if (io.errColumns > 0) bar.emplace(io.err, a.size, io.errColumns);
    HttpRequest request{
        .method = "PUT", .url = url, .headers = {{"Content-Type", "application/gzip"}}, .timeout = putTimeout};
    request.bodyLength = a.size;
    // A presigned address may move the upload to another host.
    request.redirects = Redirects::anyHttps;
    int64_t offset = 0;  // each attempt sends the archive from its start
    // Reads at an explicit offset and returns 0 at the end of the file. That empty read must not
    // reach the bar: with sent equal to total, it would draw the full line again.
    request.bodySource = [&](char* buffer, size_t size) -> Result<size_t> {
        auto n = a.file.readAt(std::span(buffer, size), offset);
        if (!n) return fail(wrap("read the archive", n.error()));
        offset += static_cast<int64_t>(*n);
        if (bar && *n > 0) bar->write(*n);
        return *n;
    };
    // For when the transport has to send the body again, as after a redirect. Offset and bar go
    // back together; otherwise the bar would count the same bytes twice and run past its total.
    request.rewindBody = [&] {
        offset = 0;
        if (bar) bar.emplace(io.err, a.size, io.errColumns);
    };
    // Declared outside the receiver because onBody and the verdict after send both need the
    // status.
    HttpHead head;
    std::string answer;
    HttpReceiver receiver{
        .onHead = [&](const HttpHead& h) { head = h; },
        .onBody = [&](std::string_view chunk) -> Outcome {
            // A success's body is not read; a failure's only as far as it is shown.
            if (head.status >= 200 && head.status <= 299) return fail(errDone());
            // Takes just the room left: with 250 bytes held, at most 50 more.
            answer.append(chunk.substr(0, storageBodyShown - std::min(storageBodyShown, answer.size())));
            return answer.size() >= storageBodyShown ? fail(errDone()) : Outcome{};
        },
    };
    Outcome sent = http.send(ctx, request, receiver);
    if (bar) bar->done();
    // streamDone is the early stop onBody asks for, not a failure, so the status decides instead.
    if (!sent && !hasKind(sent.error(), ErrorKind::streamDone)) return sent;
    if (head.status >= 200 && head.status <= 299) return {};
    return fail(errorf("storage answered %s: %s", head.statusText.c_str(), std::string(trimSpace(answer)).c_str()));
}

Result<deployment> uploadAndDeploy(const Context& ctx, client& c, HttpTransport& storage, Io& io,
                                   const std::string& slug, const archive& a, const gitQuery::CommitFacts& facts,
                                   const std::string& target, const std::string& message) {
    gitDetails git = gitInfo(facts);
    // Built once and posted again in each round. A message from the caller wins over the commit's
    // subject.
    Json body{{"target", target},
              {"size", a.size},
              {"files", topEntries(a)},
              {"packageJson", a.pkg},
              {"branch", git.branch},
              {"commit", git.commit},
              {"message", message.empty() ? git.message : message}};
    Error lastFailure;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) io.err << dim("Upload interrupted; trying again…") << "\n" << std::flush;
        uploadResp upload;
        if (auto s = c.doRequest(ctx, "POST", endpoints::projectUploads(slug), &body, &upload); !s)
            return fail(s.error());
        // Not a failed transfer: a fresh address would be refused just the same.
        if (auto s = checkStorageAddress(upload.URL); !s) return fail(s.error());
        // Later rounds announce the same archive, so the detection is printed once.
        if (attempt == 0) {
            const detection& d = upload.Detection;
            io.err << dim("Detected:") << " "
                   << (d.FrameworkVersion.empty() ? "no framework" : shown(d.FrameworkVersion, io.errTerminal)) << " · "
                   << (d.OutputType == "server" ? "Server app" : "Static site") << "\n"
                   << std::flush;
        }
        auto put = putArchive(ctx, storage, io, upload.URL, a);
        if (put) {
            deployment d;
            // A failure here is returned without another round, since the archive has already been
            // stored.
            if (auto s = c.doRequest(ctx, "POST", endpoints::uploadDeploy(upload.ID), nullptr, &d); !s)
                return fail(s.error());
            return d;
        }
        // A cancelled transfer also comes back as a failed put; without this test the loop would
        // start another round.
        if (ctx.cancelled()) return fail(cancelledError());
        lastFailure = put.error();
    }
    return fail(wrap("couldn't upload the files", lastFailure));
}

}  // namespace brontavel
