// ReplacementFile: an output file that takes its target's place only once it is complete. The
// bytes go to a new temporary file in the target's folder, created exclusively (so never through a
// link); Commit() renames it over the target, which replaces a link itself, never what it points
// to. Until then, and whenever anything fails, the target stays as it was and the temporary file is
// removed; a process killed meanwhile leaves at most that file, named after the target with
// ".pomrel-incomplete-" and six random characters behind it.
//
// Refused, with nothing created: a target that exists but is neither a regular file nor a link (a
// directory, FIFO or device, which is never opened), and a regular target that cannot be written.
// Like FIO, a file that cannot be made is reported as "Cannot Open File %s" with the target's name
// by the command-line build.
#pragma once

#include <string>

#include "engine/fio.h"

class ReplacementFile {
 public:
  // mode: "wb" or "wt".
  ReplacementFile(const char* target, const char* mode);
  // Removes the temporary file unless it was committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool IsOpen() const { return file_.IsOpen(); }
  // The temporary file, written from its start.
  FIO* File() { return &file_; }
  // Closes the file and puts it in the target's place. False when a buffered write or the rename
  // failed; the target is then as it was and the temporary file is gone.
  bool Commit();

 private:
  std::string temporary_;  // before file_: file_ is made by creating it
  FIO file_;
  std::string target_;
  bool committed_ = false;
};
