// RowSource: rows a list box shows without holding them. A list of more rows than it should keep
// asks its source for the rows it shows, when it shows them; the source's rows never change.
#pragma once

#include <string>

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual int RowCount() const = 0;
  // The row at index (0 <= index < RowCount()).
  virtual std::string Row(int index) = 0;
  // The index of the row with the most bytes (the widest in a fixed-pitch font), -1 without rows.
  virtual int LongestRow() const = 0;
};
