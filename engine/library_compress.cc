// LIBRARY: compress, which writes a new library holding only the active entries.
#include "library.h"

s32 LIBRARY::CopyEntryTo(LIBENTRY* entry, LIBRARY* target) {
  FIO* out = target->file_.get();
  if (out->Seek(target->append_position_) != 1) return kStatusWriteFailed;
  // The writers stamp the entry with the position they write at; the old library keeps its own.
  s32 old_offset = entry->header.offset;
  s32 status;
  switch (entry->Type()) {
    case kTypeFile: {
      auto* version = static_cast<LIBFILE*>(entry);
      status = file_->Seek(std::int64_t{old_offset} + kVersionDataOffset) == 1
                   ? WriteVersion(version, file_.get(), nullptr, out)
                   : kStatusWriteFailed;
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
      status = kStatusWriteFailed;
      break;
  }
  entry->header.offset = old_offset;
  if (status != kStatusOk) return status;
  std::int64_t end = out->Tell();
  if (end > INT32_MAX) return kStatusWriteFailed;
  target->append_position_ = end;
  target->header_.active_entries += 1;
  return kStatusOk;
}

s32 LIBRARY::Compress(const char* new_path) {
  if (!loaded_) return kStatusNoLibrary;
  if (new_path == nullptr || IsThisLibrary(new_path)) return kStatusWriteFailed;
  if (Create(new_path, "N/A", nullptr) != kStatusOk) return kStatusWriteFailed;
  LIBRARY target(new_path, "r+b");
  if (!target.IsLoaded()) return kStatusWriteFailed;
  target.header_.highest_group = header_.highest_group;
  target.header_.highest_class = header_.highest_class;

  // File order keeps the newest version found first and the copied description and password
  // ahead of the fresh items, however often a library is compressed.
  s32 status = kStatusOk;
  for (LIBENTRY* entry : index_.All()) {
    if (entry->header.status != kStatusActive) continue;
    status = CopyEntryTo(entry, &target);
    if (status != kStatusOk) break;
  }
  target.header_.change_time = CalendarNow();
  if (target.WriteHeader() != kStatusOk || target.FlushChanges() != kStatusOk) {
    status = kStatusWriteFailed;
  }
  if (target.file_->Close() != 1) status = kStatusWriteFailed;
  file_->ClearError();
  return status;
}
