#pragma once
// Prints a deployment's build log: live from its event stream until the build ends, or page by page.
#include <string>

#include "api/client.hpp"
#include "api/records.hpp"
#include "api/stream.hpp"
#include "ui/io.hpp"

namespace brontavel {

// Fills record with the deployment's newest known state, also when it fails.
Outcome followBuild(const Context& ctx, client& c, Io& io, const std::string& id, bool live, deployment& record,
                    const StreamPace& pace = {});

}  // namespace brontavel
