/*
 * Cuts a stored version's bytes into display rows without holding the whole text. Read runs one
 * RowCutter over all the bytes, counting rows and leaving marks; Row later picks the stretch an
 * index falls in, and StretchRows cuts that stretch again from its mark. Both passes go through
 * CutRows, so their rows agree as long as the bytes do. Read has to come first, since it fills the
 * marks and the row count.
 */
#include "win/member_text.h"

#include <algorithm>

namespace {

constexpr int kRowLength = 256;
// A mark every this many rows.
constexpr int kStretchRows = 256;
// Stretches of rows kept made: enough for a maximised view and some scrolling back and forth.
constexpr std::size_t kKeptStretches = 8;
// Bytes read at a time when rows are made again.
constexpr s32 kReadPiece = 16 << 10;

// Takes count bytes through cutter, in order: keep(c) for each byte that a row shows (a tab as a
// blank), ended(bytes taken so far) where a row ends; stops once ended() answers false. Returns the
// bytes taken.
template <class Keep, class Ended>
s32 CutRows(RowCutter& cutter, const char* bytes, s32 count, Keep keep, Ended ended) {
  for (s32 i = 0; i < count;) {
    char c = bytes[i++];
    RowCutter::Step step = cutter.Take(static_cast<unsigned char>(c));
    if (step == RowCutter::Step::kSkip) continue;
    if (step != RowCutter::Step::kEnd) keep(c == '\t' ? ' ' : c);
    if (step != RowCutter::Step::kKeep && !ended(i)) return i;
  }
  return count;
}

}  // namespace

bool Utf8Check::Take(unsigned char c) {
  if (!valid_) return true;
  if (need_ > 0) {
    if (c < low_ || c > high_) return Fail();
    // The narrowed range holds for the second byte only, so later bytes go back to 80..BF.
    low_ = 0x80;
    high_ = 0xBF;
    return --need_ == 0;
  }
  if (c < 0x80) return true;
  if (c < 0xC2 || c > 0xF4) return Fail();
  // E2 82 AC sets need_ to 2 and ends its character at AC. After E0 the next byte must be at least
  // A0, because E0 80 80 would be an overlong form; after ED it stops at 9F, which keeps
  // surrogates out.
  need_ = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  low_ = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  high_ = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  return false;
}

bool Utf8Check::Fail() {
  valid_ = false;
  return true;
}

RowCutter::Step RowCutter::Take(unsigned char c) {
  bool ends_character = utf8_.Take(c);
  if (c == '\n') {
    characters_ = 0;
    return Step::kEnd;
  }
  if (c == '\r') return Step::kSkip;
  // Bytes inside a sequence do not count, so 256 two-byte characters fill a row of 512 bytes.
  if (ends_character && ++characters_ == kRowLength) {
    characters_ = 0;
    return Step::kKeepAndEnd;
  }
  return Step::kKeep;
}

Result MemberText::Read(std::unique_ptr<VersionReader> reader, std::unique_ptr<MemberText>* out) {
  std::unique_ptr<MemberText> text(new MemberText(std::move(reader)));
  RowCutter cutter;
  text->marks_.push_back({0, cutter});
  std::int64_t block_start = 0;
  int length = 0;
  Result read = text->reader_->ReadAll([&](const char* bytes, s32 count) {
    CutRows(
        cutter, bytes, count, [&](char) { ++length; },
        [&](s32 taken) {
          text->RowEnded(block_start + taken, length, cutter);
          length = 0;
          return true;
        });
    block_start += count;
  });
  if (length > 0) text->RowEnded(block_start, length, cutter);
  text->utf8_ = cutter.Utf8();
  *out = std::move(text);
  return read;
}

void MemberText::RowEnded(std::int64_t offset, int length, const RowCutter& cutter) {
  if (length > longest_length_) {
    longest_ = rows_;
    longest_length_ = length;
  }
  // The end of row 255 makes rows_ 256 and pushes marks_[1], the start of row 256, so a stretch's
  // number is also the index of its mark.
  if (++rows_ % kStretchRows == 0) marks_.push_back({offset, cutter});
}

std::string MemberText::Row(int index) {
  if (index < 0 || index >= rows_) return {};
  return StretchRows(index / kStretchRows)[static_cast<std::size_t>(index % kStretchRows)];
}

const std::vector<std::string>& MemberText::StretchRows(int number) {
  auto kept = std::find_if(kept_.begin(), kept_.end(),
                           [number](const Stretch& stretch) { return stretch.number == number; });
  if (kept != kept_.end()) {
    kept_.splice(kept_.begin(), kept_, kept);
    return kept_.front().rows;
  }
  // The last stretch may be short: with 600 rows, stretch 2 wants 600 - 512 = 88.
  auto wanted = static_cast<std::size_t>(std::min(kStretchRows, rows_ - number * kStretchRows));
  std::vector<std::string> rows;
  rows.reserve(wanted);
  std::string row;
  const Mark& mark = marks_[static_cast<std::size_t>(number)];
  // Works on a copy, so the mark can start the same stretch again later.
  RowCutter cutter = mark.cutter;
  std::vector<char> piece(kReadPiece);
  for (std::int64_t at = mark.offset; rows.size() < wanted;) {
    s32 got = reader_->ReadPart(at, piece.data(), kReadPiece);
    if (got <= 0) break;
    at += CutRows(
        cutter, piece.data(), got, [&](char c) { row += c; },
        [&](s32) {
          rows.push_back(std::move(row));
          row.clear();
          return rows.size() < wanted;
        });
  }
  if (rows.size() < wanted && !row.empty()) rows.push_back(std::move(row));
  // Empty rows stand in for what a shortened file no longer gives, so that the index Row uses
  // stays in range.
  rows.resize(wanted);
  kept_.push_front({number, std::move(rows)});
  if (kept_.size() > kKeptStretches) kept_.pop_back();
  return kept_.front().rows;
}
