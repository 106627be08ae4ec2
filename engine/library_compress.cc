// LIBRARY: compress, which writes a new library holding only the active entries.
#include <cstring>

#include "library.h"
#include "replacement_file.h"

s32 LIBRARY::CopyEntryTo(LIBENTRY* entry, FIO* out) {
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
  return out->Tell() > INT32_MAX ? kStatusWriteFailed : kStatusOk;
}

s32 LIBRARY::Compress(const char* new_path) {
  if (!loaded_) return kStatusNoLibrary;
  if (new_path == nullptr || IsThisLibrary(new_path) || std::strlen(new_path) > kMaxLibraryName) {
    return kStatusWriteFailed;
  }
  // The new library takes the target's name only once it is complete.
  ReplacementFile out(new_path, "wb");
  if (!out.IsOpen()) return kStatusWriteFailed;
  LibraryHeader header;
  s32 status = WriteNewLibrary(out.File(), new_path, "N/A", nullptr, &header);
  header.highest_group = header_.highest_group;
  header.highest_class = header_.highest_class;

  // File order keeps the newest version found first and the copied description and password
  // ahead of the fresh items, however often a library is compressed.
  for (LIBENTRY* entry : index_.All()) {
    if (status != kStatusOk) break;
    if (entry->header.status != kStatusActive) continue;
    status = CopyEntryTo(entry, out.File());
    header.active_entries += 1;
  }
  header.change_time = CalendarNow();
  if (status == kStatusOk) status = WriteHeaderTo(out.File(), header);
  if (status == kStatusOk && !out.Commit()) status = kStatusWriteFailed;
  file_->ClearError();
  return status;
}
