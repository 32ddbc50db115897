#pragma once
// The .brontavel folder that remembers which project a folder deploys to.
#include <string>

#include "base/error.hpp"

namespace brontavel {

struct link {
    std::string Project;
};

class Fields;
Outcome decodeFields(const Fields& f, link& l);

struct foundLink {
    std::string dir;   // the folder holding .brontavel
    std::string slug;  // empty when no usable link was found
};

// The nearest usable link from the working folder up to the root; broken links are passed over.
foundLink findLink();
Outcome writeLink(const std::string& dir, const std::string& slug);

}  // namespace brontavel
