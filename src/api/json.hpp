#pragma once
// The JSON we write (request bodies, the link file), for the files that build it.
#include <nlohmann/json.hpp>

namespace brontavel {

using Json = nlohmann::json;

}  // namespace brontavel
