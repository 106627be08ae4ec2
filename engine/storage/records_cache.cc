#include "engine/storage/records_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <set>
#include <string_view>
#include <utility>

bool SameState(const FileStatus& a, const FileStatus& b) {
  return a == b && a.changed_ns == b.changed_ns;
}

bool SettledBefore(const FileStatus& library, const FileStatus& folder) {
  return library.identity.exists && folder.identity.exists &&
         library.identity.device == folder.identity.device &&
         folder.changed_ns > library.changed_ns;
}

namespace {

// How a change of the image is recorded: a word of its offset, a word of its kind (the top byte)
// and byte count (of what a cut lets go), then the bytes of an append or a patch.
constexpr std::uint64_t kAppended = 1;
constexpr std::uint64_t kPatched = 2;
constexpr std::uint64_t kCut = 3;
constexpr std::size_t kChangeHead = 16;
constexpr int kKindShift = 56;

void PutWord(std::string& out, std::uint64_t value) {
  out.append(reinterpret_cast<const char*>(&value), 8);
}

std::uint64_t WordAt(const unsigned char* at) {
  std::uint64_t value;
  std::memcpy(&value, at, 8);
  return value;
}

// Makes the whole pages of [at, at + count) at once, which a copy would otherwise fault in one by
// one (a kernel that does not know the advice leaves them to the faults).
void MakePages(unsigned char* at, std::size_t count) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(at) + page - 1) & ~(page - 1);
  std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(at) + count) & ~(page - 1);
  if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::Map(int descriptor, std::size_t length, std::size_t room) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t capacity = (length + room + page - 1) / page * page;
  void* area = length == 0 ? MAP_FAILED
                           : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // The file over the area's front, read-only until written: populating a writable private
  // mapping would copy every page at once.
  if (area != MAP_FAILED && ::mmap(area, length, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE,
                                   descriptor, 0) == MAP_FAILED) {
    ::munmap(area, capacity);
    area = MAP_FAILED;
  }
  if (area == MAP_FAILED) {
    ::close(descriptor);
    return nullptr;
  }
  return std::unique_ptr<MappedFile>(
      new MappedFile(descriptor, static_cast<unsigned char*>(area), length, capacity));
}

MappedFile::~MappedFile() {
  ::munmap(data_, capacity_);
  ::close(descriptor_);
}

bool MappedFile::Writable() {
  if (!writable_) writable_ = ::mprotect(data_, length_, PROT_READ | PROT_WRITE) == 0;
  return writable_;
}

bool MappedFile::Whole() const {
  struct stat info;
  return fstat(descriptor_, &info) == 0 && info.st_size >= 0 &&
         static_cast<std::size_t>(info.st_size) >= length_;
}

bool RecordsImage::Own() {
  if (mapped_ == nullptr) return true;
  bool whole = mapped_->Whole();
  if (whole) {
    // With room for what the changes until the next whole write may append.
    bytes_.reserve(mapped_held_ + mapped_held_ / RecordsCache::kChangesPartAtMost +
                   RecordsCache::kChangesAlwaysFit);
    bytes_.resize(mapped_held_);
    MakePages(bytes_.data(), bytes_.size());
    std::memcpy(bytes_.data(), mapped_->data(), mapped_held_);
  } else {
    segments_.clear();
  }
  mapped_.reset();
  last_found_ = 0;
  return whole;
}

void RecordsImage::RecordChange(std::uint64_t kind, std::int64_t at, std::int64_t count,
                                const unsigned char* bytes) {
  if (!has_base_) return;
  PutWord(changes_, static_cast<std::uint64_t>(at));
  PutWord(changes_, kind << kKindShift | static_cast<std::uint64_t>(count));
  if (bytes != nullptr) {
    changes_.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
  }
}

void RecordsImage::Rebase(std::uint64_t hash) {
  has_base_ = true;
  base_hash_ = hash;
  changes_.clear();
}

void RecordsImage::MakeRoom(std::size_t count) {
  if (mapped_ != nullptr && !(mapped_held_ + count <= mapped_->capacity() && mapped_->Writable())) {
    Own();
  }
}

void RecordsImage::KeepFirst(std::size_t count) {
  if (mapped_ != nullptr) {
    mapped_held_ = count;
  } else {
    bytes_.resize(count);
  }
}

void RecordsImage::Append(std::int64_t offset, const unsigned char* bytes, std::int64_t count) {
  MakeRoom(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (count <= 0 || offset < End()) return;
  RecordChange(kAppended, offset, count, bytes);
  AddBytes(offset, bytes, count);
}

void RecordsImage::AddBytes(std::int64_t offset, const unsigned char* bytes, std::int64_t count) {
  auto at = static_cast<std::size_t>(HeldBytes());
  if (!segments_.empty() && segments_.back().offset + segments_.back().length == offset) {
    segments_.back().length += count;
  } else {
    segments_.push_back({offset, count, at});
  }
  if (mapped_ != nullptr) {
    std::memcpy(mapped_->data() + at, bytes, static_cast<std::size_t>(count));
    mapped_held_ += static_cast<std::size_t>(count);
    return;
  }
  // Grown here, not by the vector: its own growth moves the bytes one by one through the
  // allocator.
  std::size_t needed = at + static_cast<std::size_t>(count);
  if (needed > bytes_.capacity()) {
    ImageBytes grown;
    grown.reserve(std::max(needed, 2 * bytes_.capacity()));
    grown.resize(at);
    if (at > 0) std::memcpy(grown.data(), bytes_.data(), at);
    bytes_.swap(grown);
  }
  bytes_.resize(needed);
  std::memcpy(bytes_.data() + at, bytes, static_cast<std::size_t>(count));
}

std::vector<RecordsImage::Segment>::const_iterator RecordsImage::FirstBeyond(
    std::int64_t position) const {
  return std::upper_bound(segments_.begin(), segments_.end(), position,
                          [](std::int64_t at, const Segment& s) { return at < s.offset; });
}

void RecordsImage::Patch(std::int64_t offset, const unsigned char* bytes, std::int64_t count) {
  MakeRoom(0);
  std::int64_t end = offset + count;
  // From the last segment that begins at or before offset on (a change patches thousands of
  // regions into an image of thousands of segments).
  auto first = FirstBeyond(offset);
  if (first != segments_.begin()) --first;
  for (auto segment_at = first; segment_at != segments_.end() && segment_at->offset < end;
       ++segment_at) {
    const Segment& segment = *segment_at;
    std::int64_t from = std::max(offset, segment.offset);
    std::int64_t to = std::min(end, segment.offset + segment.length);
    if (from < to) {
      std::memcpy(Bytes() + segment.at + (from - segment.offset), bytes + (from - offset),
                  static_cast<std::size_t>(to - from));
      RecordChange(kPatched, from, to - from, bytes + (from - offset));
    }
  }
}

void RecordsImage::Cut(std::int64_t from, std::int64_t to) {
  MakeRoom(0);
  if (from >= to) return;
  std::size_t first = segments_.size();
  while (first > 0 && segments_[first - 1].offset + segments_[first - 1].length > from) --first;
  if (first == segments_.size()) return;
  RecordChange(kCut, from, std::min(to, End()) - from, nullptr);  // nothing is held past End()
  std::vector<Segment> tail(segments_.begin() + static_cast<std::ptrdiff_t>(first),
                            segments_.end());
  std::size_t base = tail.front().at;
  std::vector<unsigned char> tail_bytes(Bytes() + base,
                                        Bytes() + static_cast<std::size_t>(HeldBytes()));
  segments_.resize(first);
  KeepFirst(base);
  last_found_ = 0;
  for (const Segment& segment : tail) {
    const unsigned char* at = tail_bytes.data() + (segment.at - base);
    std::int64_t end = segment.offset + segment.length;
    std::int64_t before = std::min(end, from);
    std::int64_t after = std::max(segment.offset, to);
    if (segment.offset < before) AddBytes(segment.offset, at, before - segment.offset);
    if (after < end) AddBytes(after, at + (after - segment.offset), end - after);
  }
}

const unsigned char* RecordsImage::Find(std::int64_t position, std::int64_t* count) const {
  auto holds = [position](const Segment& s) {
    return position >= s.offset && position < s.offset + s.length;
  };
  std::size_t found = last_found_;
  if (found >= segments_.size() || !holds(segments_[found])) {
    ++found;
    if (found >= segments_.size() || !holds(segments_[found])) {
      auto next = FirstBeyond(position);
      if (next == segments_.begin() || !holds(*(next - 1))) return nullptr;
      found = static_cast<std::size_t>(next - 1 - segments_.begin());
    }
  }
  last_found_ = found;
  const Segment& segment = segments_[found];
  *count = segment.offset + segment.length - position;
  return Data() + segment.at + (position - segment.offset);
}

bool RecordsImage::Holds(std::int64_t offset, const void* bytes, std::int64_t count) const {
  std::int64_t held = 0;
  const unsigned char* at = Find(offset, &held);
  return at != nullptr && held >= count &&
         std::memcmp(at, bytes, static_cast<std::size_t>(count)) == 0;
}

std::int64_t RecordsImage::End() const {
  return segments_.empty() ? 0 : segments_.back().offset + segments_.back().length;
}

namespace {

// The cache file: the segments' bytes first, so that a read of the whole file leaves them where
// the image keeps them; then the segment table (offset and length of each), the fixed fields, the
// format tag and a hash of everything before it.
constexpr char kTag[8] = {'P', 'O', 'M', 'R', 'C', 'A', 'C', '2'};
constexpr std::size_t kFixedFields = 7;  // status (5 words), segment count, held bytes
constexpr std::size_t kTrailerSize = 8 * kFixedFields + sizeof kTag + 8;

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;

std::uint64_t Rotated(std::uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

// A hash that catches a torn or damaged file: four independent lanes of eight bytes, one multiply
// a word, so that a cache file of a few MiB costs a small part of the open it saves. Fed in pieces
// (count bytes in all), it gives what one piece of the same bytes gives.
class Hash {
 public:
  explicit Hash(std::size_t count) : d_(count) {}
  void Add(const unsigned char* bytes, std::size_t count) {
    if (pending_ > 0) {
      std::size_t taken = std::min(count, kBlock - pending_);
      std::memcpy(block_ + pending_, bytes, taken);
      pending_ += taken;
      bytes += taken;
      count -= taken;
      if (pending_ < kBlock) return;
      MixBlock(block_);
      pending_ = 0;
    }
    for (; count >= kBlock; bytes += kBlock, count -= kBlock) MixBlock(bytes);
    if (count > 0) std::memcpy(block_, bytes, count);
    pending_ = count;
  }
  std::uint64_t Value() const {
    std::uint64_t a = a_;
    for (std::size_t i = 0; i < pending_; ++i) a = Rotated(a ^ block_[i], 29) * kPrime1;
    std::uint64_t hash = Rotated(a, 1) + Rotated(b_, 7) + Rotated(c_, 12) + Rotated(d_, 18);
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    return hash;
  }

 private:
  static constexpr std::size_t kBlock = 32;
  static std::uint64_t Mix(std::uint64_t lane, const unsigned char* at) {
    return Rotated(lane ^ WordAt(at), 29) * kPrime1;
  }
  void MixBlock(const unsigned char* at) {
    a_ = Mix(a_, at);
    b_ = Mix(b_, at + 8);
    c_ = Mix(c_, at + 16);
    d_ = Mix(d_, at + 24);
  }
  std::uint64_t a_ = kPrime1;
  std::uint64_t b_ = kPrime2;
  std::uint64_t c_ = kPrime1 ^ kPrime2;
  std::uint64_t d_;
  unsigned char block_[kBlock];
  std::size_t pending_ = 0;
};

std::uint64_t HashOf(const unsigned char* bytes, std::size_t count) {
  Hash hash(count);
  hash.Add(bytes, count);
  return hash.Value();
}

// A changes file: the changes, then the hash of the records file they were made for, the status
// they leave, their byte count, a format tag and a hash of everything before it.
constexpr char kChangesTag[8] = {'P', 'O', 'M', 'R', 'C', 'H', 'G', '2'};
constexpr std::size_t kChangesFields = 7;  // base hash, status (5 words), changes' byte count
constexpr std::size_t kChangesTrailerSize = 8 * kChangesFields + sizeof kChangesTag + 8;

void PutStatus(std::string& out, const FileStatus& status) {
  PutWord(out, status.identity.device);
  PutWord(out, status.identity.inode);
  PutWord(out, static_cast<std::uint64_t>(status.size));
  PutWord(out, static_cast<std::uint64_t>(status.modified_ns));
  PutWord(out, static_cast<std::uint64_t>(status.changed_ns));
}

struct ChangeHead {
  std::uint64_t kind;
  std::int64_t offset;
  std::int64_t length;
};

ChangeHead ChangeHeadAt(const unsigned char* at) {
  std::uint64_t word = WordAt(at + 8);
  return {word >> kKindShift, static_cast<std::int64_t>(WordAt(at)),
          static_cast<std::int64_t>(word & ((std::uint64_t{1} << kKindShift) - 1))};
}

FileStatus StatusAt(const unsigned char* at) {
  FileStatus status;
  status.identity = {WordAt(at), WordAt(at + 8), true};
  status.size = static_cast<std::int64_t>(WordAt(at + 16));
  status.modified_ns = static_cast<std::int64_t>(WordAt(at + 24));
  status.changed_ns = static_cast<std::int64_t>(WordAt(at + 32));
  return status;
}

}  // namespace

std::string RecordsImage::Encode() const {
  std::uint64_t hash = 0;
  return std::string(reinterpret_cast<const char*>(Data()), static_cast<std::size_t>(HeldBytes())) +
         EncodeTrailer(&hash);
}

std::string RecordsImage::EncodeTrailer(std::uint64_t* hash) const {
  std::string out;
  out.reserve(16 * segments_.size() + kTrailerSize);
  for (const Segment& segment : segments_) {
    PutWord(out, static_cast<std::uint64_t>(segment.offset));
    PutWord(out, static_cast<std::uint64_t>(segment.length));
  }
  PutStatus(out, status_);
  PutWord(out, segments_.size());
  auto held = static_cast<std::size_t>(HeldBytes());
  PutWord(out, held);
  out.append(kTag, sizeof kTag);
  Hash all(held + out.size());
  all.Add(Data(), held);
  all.Add(reinterpret_cast<const unsigned char*>(out.data()), out.size());
  *hash = all.Value();
  PutWord(out, *hash);
  return out;
}

std::unique_ptr<RecordsImage> RecordsImage::Decode(const unsigned char* bytes, std::size_t count) {
  std::size_t held = 0;
  std::unique_ptr<RecordsImage> image = DecodeLayout(bytes, count, &held);
  if (image != nullptr) image->bytes_.assign(bytes, bytes + held);
  return image;
}

std::unique_ptr<RecordsImage> RecordsImage::Decode(std::unique_ptr<MappedFile> file) {
  std::size_t held = 0;
  std::unique_ptr<RecordsImage> image = DecodeLayout(file->data(), file->length(), &held);
  if (image != nullptr) {
    image->mapped_ = std::move(file);
    image->mapped_held_ = held;
  }
  return image;
}

std::unique_ptr<RecordsImage> RecordsImage::DecodeLayout(const unsigned char* bytes,
                                                         std::size_t count, std::size_t* held_out) {
  if (count < kTrailerSize) return nullptr;
  std::size_t body = count - 8;
  const unsigned char* fields_at = bytes + count - kTrailerSize;
  if (std::memcmp(bytes + body - sizeof kTag, kTag, sizeof kTag) != 0 ||
      HashOf(bytes, body) != WordAt(bytes + body)) {
    return nullptr;
  }
  std::uint64_t fields[kFixedFields];
  for (std::size_t i = 0; i < kFixedFields; ++i) fields[i] = WordAt(fields_at + 8 * i);
  std::uint64_t segments = fields[5];
  std::uint64_t held = fields[6];
  if (segments > count / 16 || held > count || held + 16 * segments + kTrailerSize != count) {
    return nullptr;
  }
  auto image = std::make_unique<RecordsImage>(StatusAt(fields_at));
  image->segments_.reserve(static_cast<std::size_t>(segments));
  const unsigned char* table = bytes + held;
  std::uint64_t used = 0;
  for (std::uint64_t i = 0; i < segments; ++i) {
    auto offset = static_cast<std::int64_t>(WordAt(table + 16 * i));
    std::uint64_t length = WordAt(table + 16 * i + 8);
    // Ascending, apart, and within the bytes the file holds.
    if (offset < image->End() + (i > 0 ? 1 : 0) || length == 0 || length > held - used) {
      return nullptr;
    }
    image->segments_.push_back(
        {offset, static_cast<std::int64_t>(length), static_cast<std::size_t>(used)});
    used += length;
  }
  if (used != held) return nullptr;
  *held_out = static_cast<std::size_t>(held);
  image->Rebase(WordAt(bytes + body));
  return image;
}

std::string RecordsImage::EncodeChanges() const {
  std::string out = changes_;
  PutWord(out, base_hash_);
  PutStatus(out, status_);
  PutWord(out, changes_.size());
  out.append(kChangesTag, sizeof kChangesTag);
  PutWord(out, HashOf(reinterpret_cast<const unsigned char*>(out.data()), out.size()));
  return out;
}

bool RecordsImage::ApplyChanges(const unsigned char* bytes, std::size_t count) {
  if (!has_base_ || count < kChangesTrailerSize) return false;
  std::size_t body = count - 8;
  const unsigned char* fields = bytes + count - kChangesTrailerSize;
  std::size_t changes = count - kChangesTrailerSize;
  if (std::memcmp(bytes + body - sizeof kChangesTag, kChangesTag, sizeof kChangesTag) != 0 ||
      HashOf(bytes, body) != WordAt(bytes + body) || WordAt(fields) != base_hash_ ||
      WordAt(fields + 48) != changes) {
    return false;
  }
  // Every change whole and in bounds before any is made.
  for (std::size_t at = 0; at < changes;) {
    if (changes - at < kChangeHead) return false;
    ChangeHead head = ChangeHeadAt(bytes + at);
    at += kChangeHead;
    if (head.kind < kAppended || head.kind > kCut || head.offset < 0 || head.length <= 0 ||
        head.length > INT64_MAX - head.offset) {
      return false;
    }
    if (head.kind == kCut) continue;
    if (static_cast<std::uint64_t>(head.length) > changes - at) return false;
    at += static_cast<std::size_t>(head.length);
  }
  for (std::size_t at = 0; at < changes;) {
    ChangeHead head = ChangeHeadAt(bytes + at);
    at += kChangeHead;
    if (head.kind == kCut) {
      Cut(head.offset, head.offset + head.length);
      continue;
    }
    if (head.kind == kAppended) {
      Append(head.offset, bytes + at, head.length);
    } else {
      Patch(head.offset, bytes + at, head.length);
    }
    at += static_cast<std::size_t>(head.length);
  }
  status_ = StatusAt(fields + 8);
  return true;
}

namespace {

// Makes the folder for the user alone, when the folder that would hold it is the user's own or
// one all share (sticky, as /tmp): a folder made in another user's (a home of someone else's,
// by a program run with that home) would belong to this user and shut the owner out of it.
void MakeFolderIn(const std::string& folder) {
  std::string::size_type slash = folder.find_last_of('/');
  if (slash == std::string::npos) return;
  struct stat holder;
  if (::stat(slash == 0 ? "/" : folder.substr(0, slash).c_str(), &holder) != 0 ||
      !S_ISDIR(holder.st_mode) || (holder.st_uid != geteuid() && (holder.st_mode & S_ISVTX) == 0)) {
    return;
  }
  ::mkdir(folder.c_str(), 0700);
}

// A descriptor of folder when it is a folder of the effective user's own that no one else may
// write (its last part not followed); -1 otherwise. With make, a missing folder is made first,
// with the one that holds it, each for the user alone.
int OpenOwnFolder(const std::string& folder, bool make) {
  if (make) {
    std::string::size_type slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0) MakeFolderIn(folder.substr(0, slash));
    MakeFolderIn(folder);
  }
  int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat info;
  if (fstat(descriptor, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 022) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// The cache file behind descriptor, which it takes, mapped (with room bytes behind), when it is a
// regular file of the user's own that no one else may write and at most limit bytes long; null
// otherwise.
std::unique_ptr<MappedFile> MapOwnFile(int descriptor, std::int64_t limit, std::size_t room = 0) {
  struct stat info;
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 022) != 0 || info.st_size > limit) {
    ::close(descriptor);
    return nullptr;
  }
  return MappedFile::Map(descriptor, static_cast<std::size_t>(info.st_size), room);
}

// The file name in folder, opened for reading without following a link; -1 when there is none.
int OpenIn(int folder, const std::string& name) {
  return ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

struct Piece {
  const void* bytes;
  std::size_t count;
};

bool WriteWhole(int descriptor, Piece piece) {
  const char* bytes = static_cast<const char*>(piece.bytes);
  std::size_t done = 0;
  while (done < piece.count) {
    ssize_t wrote = ::write(descriptor, bytes + done, piece.count - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Puts a file of the pieces, one behind the other, under name in folder, whole or not at all:
// written under a temporary name first. The old file goes before the new one takes its name: a
// rename over an existing file makes ext4 (auto_da_alloc) start writing the new one's data to the
// disk at once, which the rename and the next change's syncs then wait for, milliseconds a copy
// that may be lost does not deserve. Until the rename a reader finds no such file.
bool PutInPlace(int folder, const std::string& name, std::initializer_list<Piece> pieces) {
  std::string temporary = name + "." + std::to_string(::getpid()) + ".new";
  ::unlinkat(folder, temporary.c_str(), 0);  // left by a process of this number that was killed
  int descriptor = ::openat(folder, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  bool written = ::fchmod(descriptor, 0600) == 0;
  for (Piece piece : pieces) written = written && WriteWhole(descriptor, piece);
  written = ::close(descriptor) == 0 && written;
  if (written) ::unlinkat(folder, name.c_str(), 0);
  if (!written || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return false;
  }
  return true;
}

// Whether the records file name in folder ends with the format tag and hash; the hash in *hash.
bool HashOfRecordsFile(int folder, const std::string& name, std::uint64_t* hash) {
  int descriptor = OpenIn(folder, name);
  if (descriptor < 0) return false;
  struct stat info;
  unsigned char end[sizeof kTag + 8];
  bool read = fstat(descriptor, &info) == 0 && info.st_size >= static_cast<off_t>(kTrailerSize) &&
              ::pread(descriptor, end, sizeof end, info.st_size - static_cast<off_t>(sizeof end)) ==
                  static_cast<ssize_t>(sizeof end);
  ::close(descriptor);
  if (!read || std::memcmp(end, kTag, sizeof kTag) != 0) return false;
  *hash = WordAt(end + sizeof kTag);
  return true;
}

std::int64_t ModifiedNs(const struct stat& info) {
  return std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
}

constexpr std::string_view kRecordsSuffix = ".records";
constexpr std::string_view kChangesSuffix = ".changes";

// Keeps the folder bounded: past RecordsCache::kKeptFiles records files the oldest written go, so
// do changes files whose records file went, and so do the temporary files of writers killed
// midway (a writer's own is seconds old).
void Prune(int folder) {
  constexpr std::time_t kAbandonedAfterSeconds = 600;
  int listing = ::dup(folder);
  DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
  if (entries == nullptr) {
    if (listing >= 0) ::close(listing);
    return;
  }
  std::vector<std::pair<std::int64_t, std::string>> caches;  // by when they were written
  std::vector<std::string> changes;
  std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(entries)) {
    std::string name = entry->d_name;
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    if (name.ends_with(kRecordsSuffix)) {
      caches.emplace_back(ModifiedNs(info), name);
    } else if (name.ends_with(kChangesSuffix)) {
      changes.push_back(name);
    } else if (name.ends_with(".new") && now - info.st_mtime > kAbandonedAfterSeconds) {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
  ::closedir(entries);
  std::sort(caches.begin(), caches.end());
  std::size_t gone = caches.size() > RecordsCache::kKeptFiles
                         ? caches.size() - RecordsCache::kKeptFiles
                         : 0;
  for (std::size_t i = 0; i < gone; ++i) ::unlinkat(folder, caches[i].second.c_str(), 0);
  std::set<std::string> kept;
  for (std::size_t i = gone; i < caches.size(); ++i) kept.insert(caches[i].second);
  for (const std::string& name : changes) {
    std::string records = name.substr(0, name.size() - kChangesSuffix.size());
    if (!kept.contains(records.append(kRecordsSuffix))) ::unlinkat(folder, name.c_str(), 0);
  }
}

std::string NameWith(const FileIdentity& identity, std::string_view suffix) {
  char name[64];
  std::snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(identity.device),
                static_cast<unsigned long long>(identity.inode));
  return std::string(name).append(suffix);
}

}  // namespace

std::string RecordsCache::NameOf(const FileIdentity& identity) {
  return NameWith(identity, kRecordsSuffix);
}

std::string RecordsCache::ChangesNameOf(const FileIdentity& identity) {
  return NameWith(identity, kChangesSuffix);
}

std::unique_ptr<RecordsImage> RecordsCache::Read(const FileStatus& status) const {
  if (!On() || !status.identity.exists) return nullptr;
  int folder = OpenOwnFolder(folder_, false);
  if (folder < 0) return nullptr;
  int records = OpenIn(folder, NameOf(status.identity));
  int changes = records < 0 ? -1 : OpenIn(folder, ChangesNameOf(status.identity));
  ::close(folder);
  if (records < 0) return nullptr;
  // The image holds less than the library: anything longer is not an image of it.
  std::int64_t limit = status.size + (1 << 20);
  std::unique_ptr<MappedFile> changed = changes < 0 ? nullptr : MapOwnFile(changes, limit);
  // Room for what the changes append, which go into the mapping as they are applied.
  std::unique_ptr<MappedFile> file =
      MapOwnFile(records, limit, changed != nullptr ? changed->length() : 0);
  if (file == nullptr) return nullptr;
  std::unique_ptr<RecordsImage> image = RecordsImage::Decode(std::move(file));
  if (image != nullptr && changed != nullptr) {
    image->ApplyChanges(changed->data(), changed->length());
  }
  if (image == nullptr || !SameState(image->status(), status)) return nullptr;
  return image;
}

void RecordsCache::Write(RecordsImage& image) const {
  if (!On()) return;
  int folder = OpenOwnFolder(folder_, true);
  if (folder < 0) return;
  const std::string name = NameOf(image.status().identity);
  const std::string changes_name = ChangesNameOf(image.status().identity);
  std::uint64_t on_disk = 0;
  auto changed = static_cast<std::int64_t>(image.Changes().size());
  if (image.HasBase() &&
      (changed <= kChangesAlwaysFit || changed <= image.HeldBytes() / kChangesPartAtMost) &&
      HashOfRecordsFile(folder, name, &on_disk) && on_disk == image.BaseHash()) {
    std::string changes = image.EncodeChanges();
    PutInPlace(folder, changes_name, {{changes.data(), changes.size()}});
  } else {
    std::uint64_t hash = 0;
    std::string trailer = image.EncodeTrailer(&hash);
    if (PutInPlace(folder, name,
                   {{image.HeldData(), static_cast<std::size_t>(image.HeldBytes())},
                    {trailer.data(), trailer.size()}})) {
      image.Rebase(hash);
    }
    ::unlinkat(folder, changes_name.c_str(), 0);  // made for the records file that went
    Prune(folder);
  }
  ::close(folder);
}
