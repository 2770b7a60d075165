// What a text screen shows, row by row: each cell holds a byte, or is
// unknown when it still shows whatever the screen held before the program
// began. Rows and columns are 1-based.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace feldor {

class ScreenImage {
 public:
  using Cell = std::uint16_t;
  static constexpr Cell kUnknown = 0x100;

  ScreenImage() = default;
  ScreenImage(int columns, int rows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Places bytes from (row, column) on; they must fit in the row.
  void put(int row, int column, std::string_view bytes);

  // Moves rows top + 1 to bottom up by one; row `bottom` comes in blank.
  void scrollUp(int top, int bottom);

  Cell cell(int row, int column) const {
    return rows_data_[static_cast<std::size_t>(row - 1)]
                     [static_cast<std::size_t>(column - 1)];
  }
  const std::vector<Cell>& row(int row) const {
    return rows_data_[static_cast<std::size_t>(row - 1)];
  }
  std::vector<Cell>& row(int row) {
    return rows_data_[static_cast<std::size_t>(row - 1)];
  }

 private:
  int columns_ = 0;
  int rows_ = 0;
  std::vector<std::vector<Cell>> rows_data_;
};

}  // namespace feldor
