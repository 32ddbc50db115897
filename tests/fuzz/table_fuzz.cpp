// The table writer lays out any cells, tabs and line breaks inside them included, without a fault.
// In the input, 0x1e ends a row and 0x1f a cell.
#include <sstream>
#include <string>
#include <vector>

#include "fuzz.hpp"
#include "ui/table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    brontavel::TableWriter table;
    std::vector<std::string> cells(1);
    for (char c : brontavel::asText(data, size)) {
        if (c == '\x1f') {
            cells.emplace_back();
        } else if (c == '\x1e') {
            table.row(std::move(cells));
            cells.assign(1, "");
        } else {
            cells.back() += c;
        }
    }
    table.row(std::move(cells));
    std::ostringstream out;
    (void)table.flush(out);
    return 0;
}
