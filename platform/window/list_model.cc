/*
 * Holds the rows of a list for Qt views as raw bytes, which RowText decodes when a view asks for
 * them. Rows from AddSorted wait unseen in waiting_ until Flush merges them into rows_; Append and
 * Remove flush first, and Clear drops both. Flush merges by RowLess and so counts on rows_ being
 * in that order already. Changes to rows_ are wrapped in the begin and end calls that keep Qt
 * views in step.
 */
#include "platform/window/list_model.h"

#include <algorithm>

namespace {
// Folds ASCII letters only, and upwards: '_' (0x5F) sorts after every letter, while bytes above
// 0x7F compare by their number.
unsigned char Folded(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Windows-1252's characters for the bytes 0x80 to 0x9F (0 where it has none); the other bytes
// stand for the character of the same number.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

QString RowText(const std::string& row, RowEncoding encoding) {
  if (encoding == RowEncoding::kUtf8)
    return QString::fromUtf8(row.data(), static_cast<qsizetype>(row.size()));
  QString text(static_cast<qsizetype>(row.size()), QChar());
  for (std::size_t i = 0; i < row.size(); ++i) {
    auto byte = static_cast<unsigned char>(row[i]);
    char16_t shown = byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte;
    // Each byte gives one character: 0x80 becomes U+20AC, while 0x81 has 0 in the table and stays
    // U+0081.
    text[static_cast<qsizetype>(i)] = QChar(shown != 0 ? shown : byte);
  }
  return text;
}

void ListModel::SetEncoding(RowEncoding encoding) {
  beginResetModel();
  encoding_ = encoding;
  endResetModel();
}

bool RowLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return Folded(static_cast<unsigned char>(x)) < Folded(static_cast<unsigned char>(y));
  });
}

bool ListModel::AddSorted(std::string row) {
  waiting_.push_back(std::move(row));
  // True only for the row that starts a batch, so a caller can arrange one Flush for all the rows
  // that follow.
  return waiting_.size() == 1;
}

void ListModel::Append(std::string row) {
  longest_known_ = false;
  Flush(nullptr);
  int at = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), at, at);
  rows_.push_back(std::move(row));
  endInsertRows();
}

void ListModel::Remove(int index) {
  longest_known_ = false;
  Flush(nullptr);
  // Checked after the flush, so index counts the rows just merged in as well.
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  beginRemoveRows(QModelIndex(), index, index);
  rows_.erase(rows_.begin() + index);
  endRemoveRows();
}

void ListModel::Clear() {
  longest_known_ = false;
  beginResetModel();
  rows_.clear();
  waiting_.clear();
  endResetModel();
}

void ListModel::Flush(QItemSelectionModel* selection) {
  if (waiting_.empty()) return;
  longest_known_ = false;
  if (waiting_.size() == 1) {
    // One row: a plain insertion keeps selection and scroll position by itself.
    std::string row = std::move(waiting_.front());
    waiting_.clear();
    auto place = std::upper_bound(rows_.begin(), rows_.end(), row, RowLess);
    int at = static_cast<int>(place - rows_.begin());
    beginInsertRows(QModelIndex(), at, at);
    rows_.insert(place, std::move(row));
    endInsertRows();
    return;
  }
  // Many rows: stable-sort the batch and merge it behind equal rows already listed.
  std::vector<std::string> batch = std::move(waiting_);
  waiting_.clear();
  std::stable_sort(batch.begin(), batch.end(), RowLess);
  std::vector<int> selected;
  if (selection != nullptr) {
    // Row numbers are read before the reset below, which clears the selection.
    for (const QModelIndex& index : selection->selectedIndexes()) selected.push_back(index.row());
  }
  std::vector<std::string> merged;
  merged.reserve(rows_.size() + batch.size());
  std::vector<int> new_place(rows_.size());
  std::size_t old_at = 0, batch_at = 0;
  while (old_at < rows_.size() || batch_at < batch.size()) {
    // On a tie the old row goes first. Rows A, C and batch B, c merge to A, B, C, c: new_place
    // becomes 0, 2, so a selection on row 1 moves to row 2 and stays on C.
    bool take_old = batch_at == batch.size() ||
                    (old_at < rows_.size() && !RowLess(batch[batch_at], rows_[old_at]));
    if (take_old) {
      new_place[old_at] = static_cast<int>(merged.size());
      merged.push_back(std::move(rows_[old_at++]));
    } else {
      merged.push_back(std::move(batch[batch_at++]));
    }
  }
  beginResetModel();
  rows_ = std::move(merged);
  endResetModel();
  if (selection != nullptr) {
    for (int row : selected) selection->select(index(new_place[row]), QItemSelectionModel::Select);
  }
}

const std::string& ListModel::LongestRow() const {
  static const std::string none;
  if (rows_.empty()) return none;
  // The cached place holds until a method changes rows_ and clears the flag. Length is in bytes,
  // and on a tie the earliest row wins.
  if (!longest_known_ || longest_ >= rows_.size()) {
    longest_ = 0;
    for (std::size_t i = 1; i < rows_.size(); ++i) {
      if (rows_[i].size() > rows_[longest_].size()) longest_ = i;
    }
    longest_known_ = true;
  }
  return rows_[longest_];
}

int ListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return RowText(rows_[static_cast<std::size_t>(index.row())], encoding_);
}
