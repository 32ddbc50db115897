#pragma once
// Manual pages in roff, made from the command tree so that they say what --help says.
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace brontavel {

struct ManPage {
    std::string name;  // "brontavel-env-add", the file is name + ".1"
    std::string text;
};

// A page for root and one for each visible command below it.
std::vector<ManPage> manPages(const Command& root);

}  // namespace brontavel
