// The rows of a list box and the order it keeps them in: case-insensitive string order, a new row
// after the rows equal to it. Rows added in sorted order wait in a batch that is merged into the
// list before the rows are next read or shown, so filling a list of n rows costs n log n.
#pragma once

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <string>
#include <vector>

// How a list's row bytes are shown: as the single-byte code page the programs were made for
// (Windows-1252; ASCII is the same in both), or as UTF-8.
enum class RowEncoding { kSingleByte, kUtf8 };

// A row's bytes as text in encoding.
QString RowText(const std::string& row, RowEncoding encoding);

class ListModel : public QAbstractListModel {
 public:
  explicit ListModel(QObject* parent) : QAbstractListModel(parent) {}

  void SetEncoding(RowEncoding encoding);
  RowEncoding Encoding() const { return encoding_; }

  // True when row is the first of a new batch.
  bool AddSorted(std::string row);
  void Append(std::string row);
  void Remove(int index);
  void Clear();
  // Merges the rows waiting; selection (when given) follows its rows.
  void Flush(QItemSelectionModel* selection);
  const std::vector<std::string>& Rows() const { return rows_; }
  // The row with the most characters (the widest in a fixed-pitch font), or an empty one.
  const std::string& LongestRow() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<std::string> rows_;
  std::vector<std::string> waiting_;
  RowEncoding encoding_ = RowEncoding::kSingleByte;
  mutable std::size_t longest_ = 0;  // index into rows_
  mutable bool longest_known_ = true;
};

// The old list box's comparison: byte order of the texts with a to z folded to capitals.
bool RowLess(const std::string& a, const std::string& b);
