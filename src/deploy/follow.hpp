#pragma once
// Prints a deployment's build log: live from its event stream until the build ends, or page by page.
#include <string>

#include "api/client.hpp"
#include "api/records.hpp"
#include "api/stream.hpp"
#include "ui/io.hpp"

namespace brontavel {

// Fills record with the deployment's newest known state, also when it fails. json: one JSON object
// per line instead of text.
Outcome followBuild(const Context& ctx, client& c, Io& io, const std::string& id, bool live, deployment& record,
                    bool json = false, const StreamPace& pace = {});

}  // namespace brontavel
