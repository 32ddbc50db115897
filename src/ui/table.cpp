/*
 * Collects rows of cells and prints them as aligned columns, measured with displayWidth so that
 * colour sequences don't shift anything. Rows are added first, fit may then shorten cells in
 * place, and flush pads, writes and forgets them, so a fit after flush has nothing to work on.
 * Both work on rows_, and no width is kept between calls.
 */
#include "ui/table.hpp"

#include <algorithm>

#include "ui/io.hpp"
#include "ui/width.hpp"

namespace brontavel {

namespace {

constexpr size_t padding = 3;

}  // namespace

void TableWriter::fit(size_t width, const std::vector<size_t>& columnsToCut) {
    // Measures over all rows, last cells included, while flush shares widths only within a run;
    // the estimate is therefore never below what flush prints.
    auto columnWidth = [this](size_t column) {
        size_t widest = 0;
        for (const auto& row : rows_)
            if (column < row.size()) widest = std::max(widest, displayWidth(row[column]));
        return widest;
    };
    auto rowWidth = [](const std::vector<std::string>& row, const std::vector<size_t>& widths) {
        size_t total = 0;
        for (size_t column = 0; column < row.size(); ++column)
            total += column + 1 < row.size() ? widths[column] + padding : displayWidth(row[column]);
        return total;
    };
    for (size_t column : columnsToCut) {
        size_t columns = 0;
        for (const auto& row : rows_) columns = std::max(columns, row.size());
        // Measured again for each column to cut, because the previous cut changed the cells.
        std::vector<size_t> widths;
        for (size_t c = 0; c < columns; ++c) widths.push_back(columnWidth(c));
        size_t widest = 0;
        for (const auto& row : rows_) widest = std::max(widest, rowWidth(row, widths));
        if (widest <= width || rows_.empty()) return;
        size_t narrowest = column < rows_[0].size() ? displayWidth(rows_[0][column]) : 0;
        // With width 80, a widest row of 90 and a column of 30, the target is 20. A column of 8
        // can't give up 10, so the comparison avoids wrapping below zero and the first row's cell
        // decides.
        size_t target = std::max(narrowest, widths[column] > widest - width ? widths[column] - (widest - width) : 0);
        for (auto& row : rows_)
            if (column < row.size()) row[column] = cutToWidth(row[column], target);
    }
}

Outcome TableWriter::flush(std::ostream& out) {
    // Column j of a row is padded when a cell follows it. Its width is shared by the run of
    // consecutive rows that pad column j, so a shorter row ends the columns to its right.
    std::vector<std::vector<size_t>> widths(rows_.size());
    std::vector<std::vector<size_t>> runOf(rows_.size());  // per padded cell, its run in runWidths
    std::vector<size_t> runWidths, open;                   // open: the runs the previous row is in
    for (size_t row = 0; row < rows_.size(); ++row) {
        size_t paddedCells = rows_[row].empty() ? 0 : rows_[row].size() - 1;
        // Runs of columns this row doesn't pad end here; a later, longer row opens new ones.
        open.resize(std::min(open.size(), paddedCells));
        for (size_t column = 0; column < rows_[row].size(); ++column) {
            widths[row].push_back(displayWidth(rows_[row][column]));
            // The last cell joins no run, so a long one can't widen the column for other rows.
            if (column == paddedCells) break;
            if (column == open.size()) {
                open.push_back(runWidths.size());
                runWidths.push_back(0);
            }
            runOf[row].push_back(open[column]);
            runWidths[open[column]] = std::max(runWidths[open[column]], widths[row][column] + padding);
        }
    }
    std::string text;
    for (size_t row = 0; row < rows_.size(); ++row) {
        for (size_t column = 0; column < rows_[row].size(); ++column) {
            text += rows_[row][column];
            // "a" above "long", each followed by a cell, share a run of 4 + 3 = 7 and get 6 and 3
            // spaces.
            if (column < runOf[row].size()) text.append(runWidths[runOf[row][column]] - widths[row][column], ' ');
        }
        text += '\n';
    }
    rows_.clear();
    out << text;
    return flushOutput(out);
}

}  // namespace brontavel
