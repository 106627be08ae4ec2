// LIBRARY: compress, which writes a new library holding only the active entries.
#include <cstring>

#include "engine/library.h"
#include "engine/storage/replacement_file.h"

Result LIBRARY::CopyEntryTo(LIBENTRY* entry, FIO* out) {
  // The writers stamp the entry with the position they write at; the old library keeps its own.
  s32 old_offset = entry->header.offset;
  Result status;
  switch (entry->Type()) {
    case kTypeFile: {
      auto* version = static_cast<LIBFILE*>(entry);
      bool damaged = false;
      status = file_->Seek(std::int64_t{old_offset} + kVersionDataOffset)
                   ? WriteVersion(version, file_.get(), nullptr, out, &damaged)
                   : Result::kWriteFailed;
      if (damaged) NoteDamaged(*version);
      break;
    }
    case kTypeData:
      status = static_cast<LIBDATA*>(entry)->Write(out);
      break;
    case kTypeGroup:
    case kTypeClass:
      status = static_cast<LIBSET*>(entry)->Write(out);
      break;
    case kTypeModule:
      status = static_cast<LIBMODULE*>(entry)->Write(out);
      break;
    default:
      status = Result::kWriteFailed;
      break;
  }
  entry->header.offset = old_offset;
  if (status != Result::kOk) return status;
  return out->Tell() > INT32_MAX ? Result::kWriteFailed : Result::kOk;
}

Result LIBRARY::Compress(const char* new_path) {
  Access access(this, LockKind::kShared);
  if (access.status() != Result::kOk) return access.status();
  damaged_.clear();
  if (new_path == nullptr || IsThisLibrary(new_path) || std::strlen(new_path) > kMaxLibraryName) {
    return Result::kWriteFailed;
  }
  // The new library takes the target's name only once it is complete.
  ReplacementFile out(new_path, "wb");
  if (!out.IsOpen()) return Result::kWriteFailed;
  LibraryHeader header;
  Result status = WriteNewLibrary(out.File(), new_path, "N/A", nullptr, &header);
  header.highest_group = header_.highest_group;
  header.highest_class = header_.highest_class;

  // File order keeps the newest version found first and the copied description and password
  // ahead of the fresh items, however often a library is compressed.
  for (LIBENTRY* entry : index_.All()) {
    if (status != Result::kOk) break;
    if (entry->header.state != EntryState::kActive) continue;
    status = CopyEntryTo(entry, out.File());
    header.active_entries += 1;
  }
  header.change_time = CalendarNow();
  if (status == Result::kOk) status = WriteHeaderTo(out.File(), header);
  file_->ClearError();
  if (status == Result::kOk) status = PutInPlace(out, new_path, options_);
  // Damaged versions are copied with the checksum they carry, so the damage stays detectable.
  if (status == Result::kOk && !damaged_.empty()) status = Result::kDamagedData;
  return status;
}
