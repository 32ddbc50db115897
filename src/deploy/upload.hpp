#pragma once
// Announces an archive, PUTs it to the storage address the service hands out (with a progress
// bar on a terminal and up to three attempts) and asks the service to deploy it.
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "api/client.hpp"
#include "api/records.hpp"
#include "base/time.hpp"
#include "deploy/pack.hpp"
#include "project/git.hpp"
#include "ui/io.hpp"

namespace brontavel {

struct gitDetails {
    std::string branch, commit, message;
};

// What git said of the folder's working copy; all empty outside one.
gitDetails gitInfo(const gitQuery::CommitFacts& facts);

// The archive's top-level entries as the service is told them: [{"name", "type"}, ...].
Json topEntries(const archive& a);

// The upload bar on a terminal `columns` wide: redrawn in place at most every 100 ms, and always at 100%.
class progress {
public:
    progress(std::ostream& out, int64_t total, int columns, std::string label = "Uploading")
        : out_(out), total_(total), columns_(columns), label_(std::move(label)) {}
    void write(size_t bytes, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    void done();

private:
    std::ostream& out_;
    int64_t total_;
    int columns_;
    int64_t sent_ = 0;
    size_t shown_ = 0;  // the width of the last drawing
    std::string label_;
    std::chrono::steady_clock::time_point last_{};  // the zero time, so the first chunk always draws
};

// url must have passed the storage address check (https, or http on loopback).
Outcome putArchive(const Context& ctx, HttpTransport& http, Io& io, const std::string& url, const archive& a);

Result<deployment> uploadAndDeploy(const Context& ctx, client& c, HttpTransport& storage, Io& io,
                                   const std::string& slug, const archive& a, const gitQuery::CommitFacts& facts,
                                   const std::string& target, const std::string& message);

}  // namespace brontavel
