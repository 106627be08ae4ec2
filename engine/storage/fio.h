// FIO, the engine's file wrapper. A wrapper whose stream could not be opened stays usable and
// inert: every call does nothing and returns 0 or false, so a writer sees its write fail and a
// reader reads nothing. A stream that cannot be opened is told to the front end's file_not_opened
// hook (with the path as kept, cut at kMaxFioPath characters), and the program goes on.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/types.h"
#include "engine/storage/file_system.h"

constexpr int kMaxFioPath = 127;

class FIO {
 public:
  // An empty path opens nothing (and reports nothing).
  FIO(const char* path, const char* mode);
  // Wraps a stream opened elsewhere for path; a null stream is reported as a file that cannot be
  // opened.
  FIO(const char* path, std::unique_ptr<FileStream> stream);
  ~FIO();
  FIO(const FIO&) = delete;
  FIO& operator=(const FIO&) = delete;

  bool IsOpen() const { return stream_ != nullptr; }
  const char* Path() const { return path_; }

  // Bytes moved; 0 without a stream. Write returns -1 when the stream's error indicator is set
  // after the write.
  s32 Read(void* buffer, s32 count);
  s32 Write(const void* buffer, s32 count);
  // FileStream::ReadAt: count bytes from position, the position afterwards unspecified.
  s32 ReadAt(std::int64_t position, void* buffer, s32 count);
  // FileStream::Descriptor; -1 without a stream.
  int Descriptor() { return stream_ != nullptr ? stream_->Descriptor() : -1; }
  // One byte; -1 at the end of the file or without a stream.
  int ReadByte();
  // Absolute position; false without a stream (or when the seek fails).
  bool Seek(std::int64_t position);
  std::int64_t Tell();
  // The stream's length; the position is left at 0. 0 without a stream.
  std::int64_t Length();
  // True when buffered bytes reached the file and no write failed since the last ClearError().
  bool Flush();
  // Flush(), then the bytes and the length made durable: true when both succeeded.
  bool Sync();
  // A hint that the bytes written so far will be synced (FileStream::WriteBehind).
  void WriteBehind();
  // Forgets an earlier failure, so that a repair write after it can be checked on its own.
  void ClearError();
  // Closes the stream; true when every buffered byte was written. The wrapper is then inert.
  bool Close();

 private:
  char path_[kMaxFioPath + 1] = {};
  std::unique_ptr<FileStream> stream_;
};
