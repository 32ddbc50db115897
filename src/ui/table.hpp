#pragma once
// Aligns tab-separated cells into columns: each column is as wide as its widest cell (in code
// points, colour sequences included) plus 3; the text after a line's last tab is not a column.
#include <ostream>
#include <string>
#include <string_view>

namespace brontavel {

class TableWriter {
public:
    void write(std::string_view text) { text_.append(text); }
    // Writes the whole table at once.
    void flush(std::ostream& out);

private:
    std::string text_;
};

}  // namespace brontavel
