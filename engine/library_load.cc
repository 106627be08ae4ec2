// LIBRARY: opening a library file and loading its entries. A file that does not hold together
// (signature, lengths, counts, strings, offsets) is not a library and is never written to.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/library.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/record/record_codec.h"
#include "engine/record/record_io.h"
#include "engine/storage/records_cache.h"

namespace {

// The index makes room for the entries the header counts up to this many; a damaged header may
// count far more than the file holds.
constexpr std::int64_t kEntriesReservedAtMost = 1 << 20;
// A library's records are cached only while they take at most this part of its file (1/4)...
constexpr std::int64_t kImagedPartAtMost = 4;
// ... counting each entry at least this many bytes (a version's record is 123).
constexpr std::int64_t kSmallestRecord = 128;

// Every entry read makes one object at least this large.
constexpr std::size_t kSmallestEntryObject = std::min(
    {sizeof(LIBFILE), sizeof(LIBDATA), sizeof(LIBGROUP), sizeof(LIBCLASS), sizeof(LIBMODULE)});

}  // namespace

std::unique_ptr<FileStream> LIBRARY::OpenForMode(const char* path, const char* mode) {
  FileSystem& files = *CurrentFileSystem();
  std::unique_ptr<FileStream> stream = files.Open(path, mode);
  if (stream == nullptr && std::strchr(mode, '+') != nullptr) {
    stream = files.Open(path, "rb");  // no write permission: a library to read
    read_only_ = stream != nullptr;
  }
  return stream;
}

LIBENTRY* LIBRARY::MakeEntry(const RecordFields& fields) {
  switch (fields.header.type) {
    case kTypeFile: {
      auto* version = arena_->Make<LIBFILE>("LIBRARY", 70, *arena_, fields.version);
      version->ShowMemberName();
      return version;
    }
    case kTypeData:
      return arena_->Make<LIBDATA>("LIBRARY", 80, *arena_, fields.name.c_str(),
                                   fields.text.c_str());
    case kTypeGroup:
    case kTypeClass:
      return MakeSet(*arena_, fields.header.type, fields.name.c_str(), fields.text.c_str(),
                     fields.number);
    default: {
      auto groups = static_cast<s32>(fields.group_slots.size());
      auto classes = static_cast<s32>(fields.class_slots.size());
      auto* module =
          arena_->Make<LIBMODULE>("LIBRARY", 100, *arena_, fields.name.c_str(), groups, classes);
      module->last_version = fields.last_version;
      module->active_count = fields.active_count;
      module->deleted_count = fields.deleted_count;
      std::copy(fields.group_slots.begin(), fields.group_slots.end(), module->GroupSlots());
      module->TakeClassSlots(*arena_, fields.class_slots.data());
      return module;
    }
  }
}

bool LIBRARY::Load() {
  NewEntryList();
  append_position_ = 0;
  records_image_.reset();
  if (!file_->IsOpen()) return false;
  std::int64_t file_length = file_->Length();
  unsigned char bytes[kLibraryHeaderSize];
  if (file_->ReadAt(0, bytes, kLibraryHeaderSize) != kLibraryHeaderSize) return false;
  header_ = LibraryHeader::Decode(bytes);
  if (!header_.HasSignature()) return false;

  // In 64 bits: a hostile header length near the s32 minimum would overflow the subtraction.
  std::int64_t name_bytes = std::int64_t{header_.header_length} - kLibraryHeaderSize;
  if (name_bytes < 1 || name_bytes > kMaxLibraryName + 1 || header_.header_length > file_length) {
    return false;
  }
  name_ = static_cast<char*>(GuardedAllocate("LIBRARY", 112, static_cast<std::size_t>(name_bytes)));
  if (file_->ReadAt(kLibraryHeaderSize, name_, static_cast<s32>(name_bytes)) != name_bytes ||
      name_[name_bytes - 1] != '\0') {
    return false;
  }
  if (!header_.HasPlausibleMaxima()) return false;
  std::string head(reinterpret_cast<const char*>(bytes), kLibraryHeaderSize);
  head.append(name_, static_cast<std::size_t>(name_bytes));
  if (!ReadEntries(file_length, head)) return false;
  loaded_ = true;
  return true;
}

void LIBRARY::NewEntryList() {
  entries_.reset(MakeObject<LINKLIST>("LIBRARY", 110, "Library", LINKLIST::Objects::kDieWithOwner));
}

bool LIBRARY::ReadEntries(std::int64_t file_length, const std::string& head) {
  std::int64_t count = std::int64_t{header_.active_entries} + header_.deleted_entries;
  if (header_.active_entries < 0 || header_.deleted_entries < 0 ||
      count > (file_length - header_.header_length) / kEntryHeaderSize) {
    return false;
  }
  MakeRoomForEntries(count);
  RecordsCache cache(options_.records_cache_folder);
  if (!cache.On()) {
    FileRecordSource file(file_.get());
    return ReadEntriesFrom(file, file_length, count);
  }
  // The folder's status before the library's: see SettledBefore().
  FileStatus folder = CurrentFileSystem()->FolderStatusOf(stream_->JournalPath().c_str());
  FileStatus status = stream_->Status();
  if (ReadCachedEntries(cache.Read(status), head, file_length, count)) return true;
  // Recorded only where an image pays: when even records of kSmallestRecord bytes alone would
  // take a small part of the file.
  std::unique_ptr<RecordsImage> image;
  if (count <= file_length / kImagedPartAtMost / kSmallestRecord) {
    image = std::make_unique<RecordsImage>(status);
    image->Append(0, reinterpret_cast<const unsigned char*>(head.data()),
                  static_cast<std::int64_t>(head.size()));
  }
  FileRecordSource file(file_.get(), image.get(), file_length / kImagedPartAtMost);
  if (!ReadEntriesFrom(file, file_length, count)) return false;
  if (image != nullptr && file.Recorded()) {
    image->Cut(append_position_, INT64_MAX);
    image->set_records_end(append_position_);
    if (SameState(stream_->Status(), status) && SettledBefore(status, folder)) {
      cache.Write(*image);
      records_image_ = std::move(image);
    }
  }
  return true;
}

bool LIBRARY::ReadCachedEntries(std::unique_ptr<RecordsImage> image, const std::string& head,
                                std::int64_t file_length, std::int64_t count) {
  if (image == nullptr || !image->Holds(0, head.data(), static_cast<std::int64_t>(head.size()))) {
    return false;
  }
  ImageRecordSource source(*image);
  if (ReadEntriesFrom(source, file_length, count)) {
    image->set_records_end(append_position_);
    records_image_ = std::move(image);
    return true;
  }
  // The image lacks a record the file holds: what it gave goes, and the file is read instead.
  RetireEntryObjects();
  NewEntryList();
  MakeRoomForEntries(count);
  return false;
}

void LIBRARY::MakeRoomForEntries(std::int64_t count) {
  auto reserved = static_cast<std::size_t>(std::min<std::int64_t>(count, kEntriesReservedAtMost));
  arena_->Expect(reserved, kSmallestEntryObject);
}

bool LIBRARY::ReadEntriesFrom(RecordSource& source, std::int64_t file_length, std::int64_t count) {
  RecordReader in(source, header_.header_length, std::min<std::int64_t>(file_length, INT32_MAX));
  RecordFields fields;  // one for all records, so that its strings and slots keep their room
  for (std::int64_t i = 0; i < count; ++i) {
    if (ReadRecord(in, Strictness::kStrict, &fields) != RecordFault::kNone) return false;
    LIBENTRY* entry = MakeEntry(fields);
    entry->SetReadHeader(fields.header);
    Insert(entry);
  }
  append_position_ = in.position();
  return true;
}

// The image follows the change: the regions it overwrote are patched with what the file holds
// now, and the records appended are read back from the file, so that every byte it holds is still
// one the file holds. Any doubt drops it; the next load reads the file.
void LIBRARY::FollowChange() {
  std::unique_ptr<RecordsImage> image = std::move(records_image_);
  const LibraryStream::CommittedChange& change = stream_->LastChange();
  if (image == nullptr || !change.wrote) {
    records_image_ = std::move(image);
    return;
  }
  if (!image->Own()) return;  // its cache file was cut short under it
  for (const JournalRegion& region : change.regions) {
    image->Patch(region.offset, reinterpret_cast<const unsigned char*>(region.after.data()),
                 static_cast<std::int64_t>(region.after.size()));
  }
  FileRecordSource file(file_.get(), image.get(), change.length_after / kImagedPartAtMost);
  RecordReader in(file, image->records_end(),
                  std::min<std::int64_t>(change.length_after, INT32_MAX));
  RecordFields fields;
  while (in.position() < append_position_) {
    if (ReadRecord(in, Strictness::kStrict, &fields) != RecordFault::kNone) return;
  }
  if (in.position() != append_position_ || !file.Recorded()) return;
  image->Cut(append_position_, INT64_MAX);
  image->set_records_end(append_position_);
  FileStatus folder = CurrentFileSystem()->FolderStatusOf(stream_->JournalPath().c_str());
  FileStatus status = stream_->Status();
  if (!SettledBefore(status, folder)) return;
  image->set_status(status);
  RecordsCache(options_.records_cache_folder).Write(*image);
  records_image_ = std::move(image);
}
