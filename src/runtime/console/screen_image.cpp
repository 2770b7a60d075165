/*
 * Keeps each screen row in its own vector of cells, so a scroll reorders rows without copying
 * cells.
 */
#include "runtime/console/screen_image.h"

#include <algorithm>

namespace feldor {

ScreenImage::ScreenImage(int columns, int rows)
    : columns_(columns),
      rows_(rows),
      rows_data_(
          static_cast<std::size_t>(rows),
          std::vector<Cell>(static_cast<std::size_t>(columns), kUnknown)) {}

void ScreenImage::put(int row, int column, std::string_view bytes) {
  Cell* cells = this->row(row).data() + (column - 1);
  // Without the cast, a signed char of byte 0xE9 would be stored as 0xFFE9.
  for (const char byte : bytes) *cells++ = static_cast<unsigned char>(byte);
}

void ScreenImage::scrollUp(int top, int bottom) {
  if (bottom <= top) {
    std::fill(row(top).begin(), row(top).end(), Cell{' '});
    return;
  }
  const auto first = rows_data_.begin() + (top - 1);
  const auto last = rows_data_.begin() + bottom;
  std::rotate(first, first + 1, last);
  // The rotation brought the old top row here, its cells intact.
  std::fill(row(bottom).begin(), row(bottom).end(), Cell{' '});
}

}  // namespace feldor
