#include "ui/table.hpp"

#include <vector>

#include "base/text.hpp"

namespace brontavel {

namespace {

constexpr size_t padding = 3;

using Line = std::vector<std::string_view>;

// Column j spans a block of consecutive lines that have a cell j followed by a tab; each block is
// as wide as its widest cell. Blocks nest, so lines with fewer cells end the blocks to their right.
class Formatter {
public:
    explicit Formatter(const std::vector<Line>& lines) : lines_(lines) {}

    void format(size_t line0, size_t line1) {
        size_t column = widths_.size();
        for (size_t row = line0; row < line1; ++row) {
            if (column + 1 >= lines_[row].size()) continue;
            writeLines(line0, row);
            line0 = row;
            size_t width = 0;
            for (; row < line1 && column + 1 < lines_[row].size(); ++row)
                width = std::max(width, codePoints(lines_[row][column]) + padding);
            widths_.push_back(width);
            format(line0, row);
            widths_.pop_back();
            line0 = row;
            --row;
        }
        writeLines(line0, line1);
    }

    std::string out;

private:
    void writeLines(size_t from, size_t to) {
        for (size_t row = from; row < to; ++row) {
            const Line& line = lines_[row];
            for (size_t j = 0; j < line.size(); ++j) {
                out.append(line[j]);
                if (j < widths_.size()) out.append(widths_[j] - std::min(widths_[j], codePoints(line[j])), ' ');
            }
            if (row + 1 < lines_.size()) out += '\n';
        }
    }

    const std::vector<Line>& lines_;
    std::vector<size_t> widths_;
};

}  // namespace

void TableWriter::flush(std::ostream& os) {
    std::vector<Line> lines;
    std::string_view rest = text_;
    while (true) {
        size_t end = rest.find('\n');
        std::string_view text = rest.substr(0, end);
        Line cells;
        for (size_t tab; (tab = text.find('\t')) != std::string_view::npos; text.remove_prefix(tab + 1))
            cells.push_back(text.substr(0, tab));
        cells.push_back(text);
        lines.push_back(std::move(cells));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    Formatter f(lines);
    f.format(0, lines.size());
    os << f.out << std::flush;
    text_.clear();
}

}  // namespace brontavel
