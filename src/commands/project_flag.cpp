#include "commands/project_flag.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "api/endpoints.hpp"
#include "api/records.hpp"

namespace brontavel {

namespace {

// A shell waits for completion: a slow service gives no names rather than a stuck Tab key.
constexpr std::chrono::seconds completionWait{2};

// What the service sends goes onto the user's command line: only plain words, nothing a shell or
// terminal would act on.
bool plain(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '/' || c == ':';
    });
}

}  // namespace

std::vector<Candidate> projectNames(Invocation& r, const std::vector<std::string>& typed) {
    if (!typed.empty()) return {};
    Context bounded;
    auto interrupted = r.ctx.onCancel([&bounded] { bounded.cancel(); });
    std::jthread timer([&bounded](std::stop_token finished) {
        std::mutex m;
        std::condition_variable_any wake;
        std::unique_lock lock(m);
        wake.wait_for(lock, finished, completionWait, [] { return false; });
        if (!finished.stop_requested()) bounded.cancel();
    });
    client c = r.newClient();
    std::vector<project> projects;
    if (!c.get(bounded, endpoints::projects(), projects)) return {};
    std::vector<Candidate> names;
    for (const auto& p : projects)
        if (!p.Slug.empty() && plain(p.Slug))
            names.push_back({p.Slug, plain(p.ProductionURL) ? webAddress(p.ProductionURL) : ""});
    return names;
}

std::string projectArg(const std::vector<std::string>& args, const std::string& flagValue) {
    return args.empty() ? flagValue : args.front();
}

}  // namespace brontavel
