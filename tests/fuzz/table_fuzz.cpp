// The table writer lays out any text, tabs and line breaks included, without a fault.
#include <sstream>

#include "fuzz.hpp"
#include "ui/table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    brontavel::TableWriter table;
    table.write(brontavel::asText(data, size));
    std::ostringstream out;
    table.flush(out);
    return 0;
}
