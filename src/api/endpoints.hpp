/*
 * Builds the paths of the service's API as strings that begin with /v1, leaving scheme and host to
 * the caller. Longer paths grow out of project() and deploymentById(), so a change to either
 * prefix reaches the paths built on it. Slugs, ids and keys come in raw and are escaped once,
 * where they are joined on.
 */
#pragma once
// Every path of the service's API, in one place. Segments are escaped here.
#include <cstdint>
#include <string>
#include <string_view>

#include "api/client.hpp"

namespace brontavel {

namespace endpoints {

inline std::string loginStart() { return "/v1/cli/login"; }
inline std::string loginPoll() { return "/v1/cli/login/poll"; }
inline std::string me() { return "/v1/me"; }
inline std::string currentToken() { return "/v1/tokens/current"; }

inline std::string projects() { return "/v1/projects"; }
inline std::string project(std::string_view slug) { return "/v1/projects/" + esc(slug); }
inline std::string projectsDirect() { return "/v1/projects/direct"; }
inline std::string projectDeployments(std::string_view slug) { return project(slug) + "/deployments"; }
inline std::string projectUploads(std::string_view slug) { return project(slug) + "/uploads"; }
inline std::string projectEnv(std::string_view slug) { return project(slug) + "/env"; }
// Only the key is escaped here, as projectEnv() has already done the slug: "shop" and "PORT" give
// /v1/projects/shop/env/PORT.
inline std::string projectEnvKey(std::string_view slug, std::string_view key) {
    return projectEnv(slug) + "/" + esc(key);
}
// since is already written as a query component.
inline std::string runtimeLogs(std::string_view slug, std::string_view since) {
    return project(slug) + "/runtime-logs?since=" + std::string(since);
}
// since goes in unchanged, as in runtimeLogs(): a raw "&" in it would start another query
// parameter.
inline std::string runtimeLogStream(std::string_view slug, std::string_view since) {
    return project(slug) + "/runtime-logs/stream?since=" + std::string(since);
}
inline std::string pause(std::string_view slug) { return project(slug) + "/pause"; }
inline std::string resume(std::string_view slug) { return project(slug) + "/resume"; }
inline std::string runtime(std::string_view slug) { return project(slug) + "/runtime"; }

inline std::string uploadDeploy(std::string_view id) { return "/v1/uploads/" + esc(id) + "/deploy"; }
inline std::string deployments() { return "/v1/deployments"; }
inline std::string deploymentById(std::string_view id) { return "/v1/deployments/" + esc(id); }
// after is written in decimal: id "d1" and 42 give /v1/deployments/d1/logs?after=42.
inline std::string buildLog(std::string_view id, int64_t after) {
    return deploymentById(id) + "/logs?after=" + std::to_string(after);
}
inline std::string buildLogStream(std::string_view id) { return deploymentById(id) + "/logs/stream"; }

}  // namespace endpoints

}  // namespace brontavel
