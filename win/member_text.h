// MemberText: the rows a member view shows for one stored version, made from the version's bytes
// as they are shown, so that a view's memory does not grow with the member's size.
//
// Rows: a line feed ends a row, a carriage return is dropped, a tab is one blank, and a row ends at
// 256 characters (counted as UTF-8 while the text is UTF-8, so a character is never split). A last
// line without a line feed is a row too. The rows are shown as UTF-8 when the whole text is, else
// as the single-byte code page.
//
// One pass over the whole version at the start sums it and notes where every 256th row begins
// (with the state of the UTF-8 check there); a row asked for is made again from the place noted
// before it, and the rows of the last few such stretches are kept. Memory: the notes (a few bytes
// per 256 rows) and the kept rows, whatever the member's length.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/version_reader.h"
#include "platform/window/row_source.h"

// Follows a byte stream to tell whether it is valid UTF-8: well-formed sequences of the shortest
// form, no surrogates, nothing beyond U+10FFFF, and no sequence left open at the end.
class Utf8Check {
 public:
  // Takes the next byte; true when it ends a character (or the text is no longer UTF-8).
  bool Take(unsigned char c);
  bool Valid() const { return valid_ && need_ == 0; }

 private:
  bool Fail();
  bool valid_ = true;
  unsigned char need_ = 0;
  unsigned char low_ = 0x80, high_ = 0xBF;
};

// Where rows end, byte by byte.
class RowCutter {
 public:
  enum class Step {
    kSkip,         // the byte is not shown
    kKeep,         // the byte is part of the row
    kKeepAndEnd,   // the byte is part of the row, and the row is full
    kEnd,          // the byte ends the row
  };
  Step Take(unsigned char c);
  bool Utf8() const { return utf8_.Valid(); }

 private:
  Utf8Check utf8_;
  int characters_ = 0;  // in the row so far
};

class MemberText : public RowSource {
 public:
  // Reads the version once through reader and keeps reader for the rows asked later. The result
  // is the reader's: kOk, or kDamagedData (the text read is shown all the same).
  static Result Read(std::unique_ptr<VersionReader> reader, std::unique_ptr<MemberText>* out);

  bool IsUtf8() const { return utf8_; }
  int RowCount() const override { return rows_; }
  // An empty row where the file no longer holds the version's bytes (cut short by another program).
  std::string Row(int index) override;
  int LongestRow() const override { return rows_ > 0 ? longest_ : -1; }

 private:
  // Where a stretch of rows begins: the offset of its first byte, and the cutter's state there.
  struct Mark {
    std::int64_t offset;
    RowCutter cutter;
  };
  struct Stretch {
    int number;
    std::vector<std::string> rows;
  };
  explicit MemberText(std::unique_ptr<VersionReader> reader) : reader_(std::move(reader)) {}
  // A row ended at offset (the byte after it) with length bytes.
  void RowEnded(std::int64_t offset, int length, const RowCutter& cutter);
  const std::vector<std::string>& StretchRows(int number);

  std::unique_ptr<VersionReader> reader_;
  std::vector<Mark> marks_;
  int rows_ = 0;
  int longest_ = 0, longest_length_ = 0;
  bool utf8_ = true;
  std::list<Stretch> kept_;  // the most recently used first
};
