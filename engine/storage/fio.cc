/*
 * Passes file calls on to a stream from the installed FileSystem and turns failures into plain
 * return values. Both constructors end in one place, which keeps the path and reports a missing
 * stream. Later calls test for the stream first, and closing drops it.
 */
#include "engine/storage/fio.h"

#include <cstring>

#include "engine/base/front_end.h"

namespace {

std::unique_ptr<FileStream> OpenStream(const char* path, const char* mode) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  return CurrentFileSystem()->Open(path, mode);
}

}  // namespace

FIO::FIO(const char* path, const char* mode) : FIO(path, OpenStream(path, mode)) {}

FIO::FIO(const char* path, std::unique_ptr<FileStream> stream) : stream_(std::move(stream)) {
  if (path == nullptr || path[0] == '\0') return;
  // path_ starts zeroed and is one byte longer than kMaxFioPath, so a path of 200 characters is
  // cut to 127 and still ends in a zero byte.
  std::strncpy(path_, path, kMaxFioPath);
  if (stream_ == nullptr) ReportFileNotOpened(path_);
}

FIO::~FIO() { Close(); }

s32 FIO::Read(void* buffer, s32 count) {
  if (!stream_ || count <= 0) return 0;
  return static_cast<s32>(stream_->Read(buffer, static_cast<std::size_t>(count)));
}

s32 FIO::ReadAt(std::int64_t position, void* buffer, s32 count) {
  if (!stream_ || count <= 0) return 0;
  return static_cast<s32>(stream_->ReadAt(position, buffer, static_cast<std::size_t>(count)));
}

s32 FIO::Write(const void* buffer, s32 count) {
  if (!stream_ || count <= 0) return 0;
  s32 moved = static_cast<s32>(stream_->Write(buffer, static_cast<std::size_t>(count)));
  // The indicator is kept, so after one failed write this returns -1 even for later writes that
  // succeed, until ClearError().
  return stream_->HasError() ? -1 : moved;
}

int FIO::ReadByte() {
  unsigned char byte;
  return Read(&byte, 1) == 1 ? byte : -1;
}

bool FIO::Seek(std::int64_t position) { return stream_ && stream_->Seek(position); }

std::int64_t FIO::Tell() { return stream_ ? stream_->Tell() : 0; }

std::int64_t FIO::Length() {
  if (!stream_) return 0;
  std::int64_t length = stream_->Size();
  stream_->Seek(0);
  return length < 0 ? 0 : length;
}

bool FIO::Flush() { return stream_ && stream_->Flush() && !stream_->HasError(); }

bool FIO::Sync() { return Flush() && stream_->Sync(); }

void FIO::WriteBehind() {
  if (stream_) stream_->WriteBehind();
}

void FIO::ClearError() {
  if (stream_) stream_->ClearError();
}

bool FIO::Close() {
  if (!stream_) return false;
  bool ok = stream_->Close();
  // Without the stream, a second Close(), such as the destructor's, does nothing and returns
  // false.
  stream_.reset();
  return ok;
}
