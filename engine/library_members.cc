// LIBRARY: members and versions: adding a file, extracting, deleting, and the lookups around them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/fixed_field.h"
#include "engine/library.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/record/record_io.h"
#include "engine/storage/replacement_file.h"
#include "engine/version_reader.h"

namespace {

// Member data move in blocks of this size: large enough that a copy costs few calls into the
// streams, small enough to stay in the processor's cache between the read, the checksum and the
// write, and to keep memory flat for a member of any size.
constexpr s32 kCopyBlockSize = 256 << 10;

constexpr std::int64_t kPageSize = 4096;

// The kernel copies several times slower when each store lands just behind a load at the same
// place of another page (a few bytes further into its page); this far, and copies are at speed.
constexpr std::int64_t kStoreBehindLoad = 64;

// The place in its page for a block's first byte, given where the copy reads (in the source) and
// writes (in the target) each block: with the source's pages, so that the read copies page upon
// page, unless the write would then store just behind its loads; then a little before that.
std::int64_t BlockPageOffset(std::int64_t read_at, std::int64_t write_at) {
  std::int64_t in_source = read_at % kPageSize;
  std::int64_t store_lead = ((write_at - read_at) % kPageSize + kPageSize) % kPageSize;
  if (store_lead > 0 && store_lead < kStoreBehindLoad) {
    return (in_source - kStoreBehindLoad + kPageSize) % kPageSize;
  }
  return in_source;
}

// A guarded block for the length of one copy, whose bytes start at a chosen place in a page.
class CopyBlock {
 public:
  CopyBlock(s32 size, std::int64_t page_offset)
      : block_(static_cast<char*>(GuardedAllocate(
            "LIBRARY", 220, static_cast<std::size_t>(size) + 2 * std::size_t{kPageSize}))),
        page_offset_(page_offset) {}
  ~CopyBlock() { GuardedRelease("LIBRARY", 221, block_); }
  CopyBlock(const CopyBlock&) = delete;
  CopyBlock& operator=(const CopyBlock&) = delete;
  char* bytes() const {
    auto start = reinterpret_cast<std::uintptr_t>(block_);
    return block_ + (kPageSize - static_cast<std::int64_t>(start % kPageSize)) + page_offset_;
  }

 private:
  char* block_;
  std::int64_t page_offset_;
};

// A plain file name in the current directory, or null when name would leave it or is no name.
const char* PlainTargetName(const char* target) {
  const char* plain = LastPathComponent(target);
  if (plain[0] == '\0' || std::strcmp(plain, ".") == 0 || std::strcmp(plain, "..") == 0) {
    return nullptr;
  }
  return plain;
}

// Copies length bytes from one stream's position to another's in blocks of kCopyBlockSize (or of
// length, when that is less), summing the checksum when asked and telling progress what remains
// after each block. A copy of several blocks lines the target up with its pages: the first block
// ends where a target page begins, and goes out with what the target's stream held, so that every
// later block is written as whole pages (a page written in part by two blocks costs more, the
// more when the disk writes it between them). A target that will be synced (synced_later) is told
// so after each block, so that the disk writes while the copy goes on. kOk, or kWriteFailed when
// a read comes up short or a write or flush fails.
Result CopyData(FIO* from, FIO* to, s32 length, void (*progress)(s32), s32* checksum,
                bool synced_later) {
  s32 block_size = std::max(std::min(length, kCopyBlockSize), 1);
  std::int64_t read_at = from->Tell();
  std::int64_t write_at = to->Tell();
  s32 chunk = block_size;
  bool line_up = length > block_size && write_at % kPageSize != 0;
  if (line_up) {
    chunk -= static_cast<s32>(write_at % kPageSize);
    read_at += chunk;
    write_at = 0;
  }
  CopyBlock block(block_size, BlockPageOffset(read_at, write_at));
  char* buffer = block.bytes();
  s32 remaining = length;
  while (remaining > 0) {
    chunk = std::min(remaining, chunk);
    if (from->Read(buffer, chunk) != chunk) return Result::kWriteFailed;
    if (to->Write(buffer, chunk) != chunk) return Result::kWriteFailed;
    if (line_up && !to->Flush()) return Result::kWriteFailed;
    line_up = false;
    if (synced_later) to->WriteBehind();
    remaining -= chunk;
    if (progress != nullptr) progress(remaining);
    if (checksum != nullptr) *checksum = SignedByteSum(buffer, chunk, *checksum);
    chunk = block_size;
  }
  return Result::kOk;
}

// Reads the checksum stored behind a version's data, from's position: true and the value, or false
// when the file ends first.
bool ReadStoredChecksum(FIO* from, s32* stored) {
  unsigned char bytes[4];
  if (from->Read(bytes, 4) != 4) return false;
  *stored = GetS32(bytes);
  return true;
}

}  // namespace

Result LIBRARY::WriteVersion(LIBFILE* version, FIO* source, void (*progress)(s32), FIO* target,
                             bool* damaged) {
  s32 checksum = 0;
  Result status = version->WriteHead(target);
  if (status == Result::kOk) {
    // Versions are written into libraries, which are synced (unless the options say not) before
    // a change is reported.
    status = CopyData(source, target, version->Length(), progress, &checksum, options_.sync);
  }
  if (status == Result::kOk && damaged != nullptr) {
    s32 stored = 0;
    if (!ReadStoredChecksum(source, &stored)) status = Result::kWriteFailed;
    *damaged = stored != checksum;
    checksum = stored;
  }
  if (status == Result::kOk) {
    unsigned char sum[4];
    PutS32(sum, checksum);
    status = WriteAll(target, sum, 4);
  }
  return FlushedStatus(target, status);
}

void LIBRARY::NoteDamaged(const LIBFILE& version) {
  damaged_.push_back({version.Name(), version.Version()});
}

Result LIBRARY::ReadVersionData(const LIBFILE& version,
                                const std::function<void(const char* bytes, s32 count)>& take) {
  EntryPlace place = PlaceOf(&version);
  Access access(this, LockKind::kShared);
  if (access.status() != Result::kOk) return access.status();
  auto* current = static_cast<LIBFILE*>(EntryAt(place));
  if (current == nullptr) return Result::kNotFound;
  if (!file_->Seek(std::int64_t{current->Offset()} + kVersionDataOffset)) {
    return Result::kWriteFailed;
  }
  return ReadSummedData(*file_, current->Length(), take);
}

Result LIBRARY::OpenVersionReader(const LIBFILE& version, std::unique_ptr<VersionReader>* out) {
  out->reset();
  EntryPlace place = PlaceOf(&version);
  Access access(this, LockKind::kShared);
  if (access.status() != Result::kOk) return access.status();
  auto* current = static_cast<LIBFILE*>(EntryAt(place));
  if (current == nullptr) return Result::kNotFound;
  // A stream of the reader's own on the very file loaded: another file put under the name since
  // would hold other data at the version's place.
  std::unique_ptr<FileStream> stream = CurrentFileSystem()->Open(path_.c_str(), "rb");
  if (stream == nullptr || !(stream->Status().identity == LoadedFile())) {
    return Result::kWriteFailed;
  }
  *out = std::make_unique<VersionReader>(
      std::unique_ptr<FIO>(MakeObject<FIO>("LIBRARY", 232, path_.c_str(), std::move(stream))),
      std::int64_t{current->Offset()} + kVersionDataOffset, current->Length());
  return Result::kOk;
}

Result LIBRARY::ReadVersionPart(const LIBFILE& version, std::int64_t offset, char* out, s32 count,
                                s32* got) {
  *got = 0;
  EntryPlace place = PlaceOf(&version);
  Access access(this, LockKind::kShared);
  if (access.status() != Result::kOk) return access.status();
  auto* current = static_cast<LIBFILE*>(EntryAt(place));
  if (current == nullptr) return Result::kNotFound;
  if (offset < 0 || count < 0) return Result::kWriteFailed;
  s32 wanted = static_cast<s32>(std::min<std::int64_t>(count, std::max<std::int64_t>(
                                                                  0, current->Length() - offset)));
  if (wanted == 0) return Result::kOk;
  if (!file_->Seek(std::int64_t{current->Offset()} + kVersionDataOffset + offset)) {
    return Result::kWriteFailed;
  }
  while (*got < wanted) {
    s32 read = file_->Read(out + *got, wanted - *got);
    if (read <= 0) return Result::kWriteFailed;
    *got += read;
  }
  return Result::kOk;
}

Result LIBRARY::AddFile(char* source_path, u16 file_time, u16 file_date, void (*progress)(s32),
                        LIBFILE** out_version, s16 mark) {
  if (out_version != nullptr) *out_version = nullptr;
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return last_status_ = access.status();
  if (source_path == nullptr) return last_status_ = Result::kNoName;
  // The file is opened under its own name; the caller's text gets the folded member name.
  std::string original_path = source_path;
  char* member = const_cast<char*>(LastPathComponent(source_path));
  FoldToUpper(member);
  std::size_t name_length = std::strlen(member);
  if (name_length == 0 || name_length > kMemberNameLength) return last_status_ = Result::kNoName;

  LIBMODULE* module = nullptr;
  Find(member, nullptr, kTypeModule, &module);
  // A member whose last version is the highest s32 has no version number left to give.
  if (module != nullptr &&
      (module->active_count >= header_.max_active_count || module->last_version == INT32_MAX)) {
    return last_status_ = Result::kTooManyVersions;
  }
  FIO source(original_path.c_str(), "rb");
  std::int64_t length = source.Length();
  if (!source.IsOpen() || length > INT32_MAX) return last_status_ = Result::kWriteFailed;

  bool created = module == nullptr;
  if (created) {
    // A record that is never written stays unused in the arena until the library closes.
    module = arena_->Make<LIBMODULE>("LIBRARY", 200, *arena_, member, header_.max_groups_per_module,
                                    header_.max_classes_per_module * header_.max_active_count);
  }
  std::int64_t needed = (created ? module->StoredSize() : 0) + kVersionDataOffset + length + 4;
  if (!FitsInFile(needed)) return last_status_ = Result::kWriteFailed;
  Result status = AppendVersion(module, created, source, length, file_time, file_date, progress,
                                mark, out_version);
  status = access.Finish(status);
  // A change put back loaded the file again: the new version is not in it.
  if (status != Result::kOk && out_version != nullptr) *out_version = nullptr;
  return last_status_ = status;
}

Result LIBRARY::AppendVersion(LIBMODULE* module, bool created, FIO& source, std::int64_t length,
                              u16 file_time, u16 file_date, void (*progress)(s32), s16 mark,
                              LIBFILE** out_version) {
  Result status = SeekAppend();
  if (status == Result::kOk && created) status = module->Write(file_.get());
  if (!created) {
    module->last_version += 1;
    module->active_count += 1;
  }

  VersionBody body;
  body.version = module->last_version;
  body.mark = mark;
  body.length = static_cast<s32>(length);
  body.file_time = file_time;
  body.file_date = file_date;
  FixedFieldCopy(kVersionNameField, body.name, module->Name());
  FixedFieldCopy(kVersionDescriptionField, body.description, "N/A");
  body.added_time = CalendarNow();
  auto* version = arena_->Make<LIBFILE>("LIBRARY", 210, *arena_, body);
  version->ShowMemberName();

  if (status == Result::kOk && !source.Seek(0)) status = Result::kWriteFailed;
  if (status == Result::kOk) status = WriteVersion(version, &source, progress, file_.get());
  std::int64_t end = file_->Tell();
  if (status == Result::kOk && !created) status = module->Rewrite(file_.get());
  if (status == Result::kOk) status = CommitAppended(created ? 2 : 1, end);
  if (status != Result::kOk) return Result::kWriteFailed;
  if (created) Insert(module);
  Insert(version);
  if (out_version != nullptr) *out_version = version;
  return Result::kOk;
}

Result LIBRARY::ExtractVersion(LIBFILE* version, const char* target, ReplacementBatch& batch) {
  const char* plain = PlainTargetName(target ? target : version->Name());
  if (plain == nullptr) return Result::kWriteFailed;
  if (!file_->Seek(std::int64_t{version->Offset()} + kVersionDataOffset)) {
    return Result::kWriteFailed;
  }
  // The library itself is never a target.
  ReplacementFile out(plain, "wb", known_status_.identity);
  if (!out.IsOpen()) return Result::kWriteFailed;
  s32 sum = 0;
  s32 stored = 0;
  Result status = CopyData(file_.get(), out.File(), version->Length(), nullptr, &sum, false);
  if (status == Result::kOk && !ReadStoredChecksum(file_.get(), &stored)) {
    status = Result::kWriteFailed;
  }
  // Damaged data are written all the same: they may be all the user has.
  if (status == Result::kOk && !out.CommitInto(batch)) status = Result::kWriteFailed;
  if (status == Result::kOk && stored != sum) {
    NoteDamaged(*version);
    status = Result::kDamagedData;
  }
  return status;
}

Result LIBRARY::Finished(ReplacementBatch& batch, Result so_far) {
  return batch.Finish() ? so_far : Result::kWriteFailed;
}

Result LIBRARY::WorseResult(Result so_far, Result next) {
  if (so_far == Result::kWriteFailed || next == Result::kWriteFailed) return Result::kWriteFailed;
  return next == Result::kDamagedData ? next : so_far;
}

Result LIBRARY::Extract(char* member, const char* version_text, const char* target) {
  Access access(this, LockKind::kShared);
  if (access.status() != Result::kOk) return last_status_ = access.status();
  damaged_.clear();
  LIBFILE* version = nullptr;
  last_status_ = Find(member, version_text, kTypeFile, &version);
  if (last_status_ != Result::kOk) return last_status_;
  ReplacementBatch batch(options_.sync);
  return Finished(batch, ExtractVersion(version, target, batch));
}

Result LIBRARY::DeleteVersion(char* member, const char* version_text) {
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return last_status_ = access.status();
  LIBFILE* version = nullptr;
  last_status_ = Find(member, version_text, kTypeFile, &version);
  if (last_status_ != Result::kOk) return last_status_;
  LIBMODULE* module = nullptr;
  last_status_ = Find(member, nullptr, kTypeModule, &module);
  if (last_status_ != Result::kOk) return last_status_;
  // Counts that cannot move by one more (only a damaged record holds them) are not rewritten.
  if (module->active_count == INT32_MIN || module->deleted_count == INT32_MAX) {
    return last_status_ = Result::kWriteFailed;
  }
  last_status_ = MarkDeleted(version);
  if (last_status_ == Result::kOk) {
    module->active_count -= 1;
    module->deleted_count += 1;
    last_status_ = module->Rewrite(file_.get());
  }
  return last_status_ = access.Finish(last_status_);
}

s32 LIBRARY::LastVersion(char* member) {
  LIBMODULE* module = nullptr;
  last_status_ = Find(member, nullptr, kTypeModule, &module);
  return module != nullptr ? module->last_version : 0;
}

Result LIBRARY::FindVersionByDate(char* member, u16 file_time, u16 file_date, LIBFILE** out) {
  *out = nullptr;
  if (!loaded_ || member == nullptr) return last_status_ = Result::kNotFound;
  FoldToUpper(member);
  *out = static_cast<LIBFILE*>(index_.NewestNamed(kTypeFile, member, [&](const LIBENTRY* entry) {
    auto* version = static_cast<const LIBFILE*>(entry);
    return version->IsActive() && version->FileTime() == file_time &&
           version->FileDate() == file_date;
  }));
  return last_status_ = *out != nullptr ? Result::kOk : Result::kNotFound;
}
