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
    // Cuts the cells of the given columns, in that order, each no narrower than its first row's cell,
    // until the widest row takes at most width cells.
    void fit(size_t width, const std::vector<size_t>& columnsToCut);
    // Writes the whole table at once; a failed write is the result.
    Outcome flush(std::ostream& out);

private:
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace brontavel
