#pragma once
// Manual pages in roff, made from the command tree so that they say what --help says.
#include <string>
#include <utility>
#include <vector>

#include "cli/command.hpp"

namespace brontavel {

struct ManPage {
    std::string name;  // "brontavel-env-add", the file is name + ".1"
    std::string text;
};

// A section every page ends with, before SEE ALSO: a title ("EXIT STATUS") and entries, each a term
// and what it means.
struct ManSection {
    std::string title;
    std::vector<std::pair<std::string, std::string>> entries;
};

// A page for root and one for each visible command below it.
std::vector<ManPage> manPages(const Command& root, const std::vector<ManSection>& closing = {});

}  // namespace brontavel
