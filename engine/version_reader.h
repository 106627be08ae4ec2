// VersionReader: one stored version's data, read through a stream of its own on the file that held
// the version when LIBRARY::OpenVersionReader() made the reader. The engine never changes the bytes
// of a version once they are stored (a change appends, or rewrites the header, entry headers and
// bodies in place; compress and replacements put another file under the name), so the reader
// reads the version as it was stored for as long as it lives: after its library was closed,
// changed by another program or replaced under its name. It takes no lock and so never waits for
// a writer. A file rewritten in place or cut short by a program other than the engine is not
// guarded against: the reader hands over what the file holds then, fewer bytes where it ends.
// Check, ReadPart and Locate read by position only, so several threads may call them at once;
// ReadAll reads in file order and may not run beside them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/base/result.h"
#include "engine/base/types.h"
#include "engine/storage/fio.h"

class VersionReader {
 public:
  // data_start: where the version's data begin in file; length: how many bytes they are.
  VersionReader(std::unique_ptr<FIO> file, std::int64_t data_start, s32 length);

  s32 Length() const { return length_; }
  // Hands the data to take, in file order, and sums them: kOk; kDamagedData when they do not match
  // the checksum stored behind them, or are cut short (what there is is handed over).
  Result ReadAll(const std::function<void(const char* bytes, s32 count)>& take);
  // Copies up to count bytes of the data from offset on into out: how many, fewer where the data
  // or the file end (0 for an offset outside the data).
  s32 ReadPart(std::int64_t offset, char* out, s32 count);
  // Sums the data against the checksum stored behind them without handing them over, in large
  // positioned reads, split into at most `parts` ranges summed side by side (a thread each but
  // the first; none for a small version): kOk; kDamagedData when they do not match or the file
  // ends before them.
  Result Check(int parts);

  // Where data bytes lie in the reader's file, for a caller that moves them without copying
  // them (splice): the file's descriptor, open for as long as the reader lives, the place and
  // how many bytes there are to move.
  struct FileSpan {
    int descriptor = -1;
    std::int64_t position = 0;
    s32 count = 0;
  };
  // Up to count bytes of the data from offset on, fewer where the data end (none for an offset
  // outside them). The descriptor is -1 when the file has none to give: ReadPart then.
  FileSpan Locate(std::int64_t offset, s32 count);

 private:
  // How many of the bytes from offset on, asked for count, lie in the data.
  s32 InData(std::int64_t offset, s32 count) const;
  // The sum of count data bytes from offset on, added to *sum; false when the file ends first.
  bool SumRange(std::int64_t offset, std::int64_t count, s32* sum);

  std::unique_ptr<FIO> file_;
  std::int64_t data_start_;
  s32 length_;
};

// Hands length data bytes from file's position on to take, in blocks of at most 512 bytes, and
// compares their sum with the checksum stored behind them: kOk, or kDamagedData when they differ
// or the file ends first.
Result ReadSummedData(FIO& file, s32 length,
                      const std::function<void(const char* bytes, s32 count)>& take);
