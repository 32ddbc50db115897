#pragma once
// The records the service answers with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.hpp"
#include "base/time.hpp"

namespace brontavel {

struct deployment {
    std::string ID;
    std::string ShortID;
    std::string Target;
    std::string Status;
    std::string Branch;
    std::string CommitSha;
    std::string CommitMessage;
    Time CreatedAt{};
    std::optional<int64_t> DurationMs;
    std::string URL;
    std::optional<std::string> ErrorMessage;
    std::string ProjectSlug;

    // Still queued, building or deploying.
    bool active() const { return Status == "queued" || Status == "building" || Status == "deploying"; }
};

struct project {
    std::string Slug;
    std::string Repo;
    std::string Framework;
    std::string OutputType;
    std::string ProductionBranch;
    std::string ProductionURL;
    std::string RootDirectory;
    bool Live = false;
    std::optional<deployment> Latest;
};

struct user {
    std::string Login;
    std::optional<std::string> Name;
};

struct envVar {
    std::string Key;
    std::string Value;
    bool Production = false;
    bool Preview = false;
};

struct runtimeInfo {
    std::string Runtime;
    int64_t CPUMillis = 0;
    int64_t MemoryMB = 0;
    bool Paused = false;
    std::string Status;
    std::string Detail;
};

struct runtimeLog {
    std::string ID;
    Time At{};
    std::string Kind;
    std::string Severity;
    std::string Text;
    std::string Deployment;
};

struct logLine {
    int64_t ID = 0;
    Time At{};
    std::string Line;
};

struct detection {
    std::string FrameworkVersion;
    std::string Framework;
    std::string OutputType;
};

struct uploadResp {
    std::string ID;
    std::string URL;
    Time ExpiresAt{};
    detection Detection;
};

class Fields;
Outcome decodeFields(const Fields& f, deployment& out);
Outcome decodeFields(const Fields& f, project& out);
Outcome decodeFields(const Fields& f, user& out);
Outcome decodeFields(const Fields& f, envVar& out);
Outcome decodeFields(const Fields& f, runtimeInfo& out);
Outcome decodeFields(const Fields& f, runtimeLog& out);
Outcome decodeFields(const Fields& f, logLine& out);
Outcome decodeFields(const Fields& f, detection& out);
Outcome decodeFields(const Fields& f, uploadResp& out);

// The address the service names by host (and path), as people and browsers use it: "" for none.
std::string webAddress(std::string_view host);

// Records as the service spells them, for request bodies and --json output: times in RFC 3339, an
// absent value (or a time never sent) as null.
Json encode(const envVar& v);
Json encode(const deployment& d);
Json encode(const project& p);
Json encode(const user& u);
// A log record as logs --json prints it: time, deployment, stream, level, text and id.
Json encode(const runtimeLog& l);
Json encode(const logLine& l, std::string_view deployment);

// Made once, in records.cpp.
extern template Outcome decodeAnswer(std::string_view, deployment&);
extern template Outcome decodeAnswer(std::string_view, std::vector<deployment>&);
extern template Outcome decodeAnswer(std::string_view, project&);
extern template Outcome decodeAnswer(std::string_view, std::vector<project>&);
extern template Outcome decodeAnswer(std::string_view, user&);
extern template Outcome decodeAnswer(std::string_view, std::vector<envVar>&);
extern template Outcome decodeAnswer(std::string_view, runtimeInfo&);
extern template Outcome decodeAnswer(std::string_view, std::vector<runtimeLog>&);
extern template Outcome decodeAnswer(std::string_view, std::vector<logLine>&);
extern template Outcome decodeAnswer(std::string_view, uploadResp&);

}  // namespace brontavel
