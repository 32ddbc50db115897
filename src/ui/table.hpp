#pragma once
// Aligns rows of cells into columns: each column is as wide as its widest cell (in terminal cells,
// so colour does not count) plus 3; a row's last cell is not padded. Tabs and line breaks inside a
// cell are part of its text.
#include <ostream>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace brontavel {

class TableWriter {
public:
    void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    // Writes the whole table at once; a failed write is the result.
    Outcome flush(std::ostream& out);

private:
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace brontavel
