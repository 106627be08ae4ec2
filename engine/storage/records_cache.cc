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

// Makes the whole pages of [at, at + count) at once, which a copy would otherwise fault in one by
// one (a kernel that does not know the advice leaves them to the faults).
void MakePages(unsigned char* at, std::size_t count) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(at) + page - 1) & ~(page - 1);
  std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(at) + count) & ~(page - 1);
  if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::Map(int descriptor, std::size_t length) {
  void* at = length == 0 ? MAP_FAILED
                         : ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                                  descriptor, 0);
  if (at == MAP_FAILED) {
    ::close(descriptor);
    return nullptr;
  }
  return std::unique_ptr<MappedFile>(
      new MappedFile(descriptor, static_cast<const unsigned char*>(at), length));
}

MappedFile::~MappedFile() {
  ::munmap(const_cast<unsigned char*>(data_), length_);
  ::close(descriptor_);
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

void RecordsImage::Append(std::int64_t offset, const unsigned char* bytes, std::int64_t count) {
  Own();
  if (count <= 0 || offset < End()) return;
  if (!segments_.empty() && segments_.back().offset + segments_.back().length == offset) {
    segments_.back().length += count;
  } else {
    segments_.push_back({offset, count, bytes_.size()});
  }
  bytes_.insert(bytes_.end(), bytes, bytes + count);
}

std::vector<RecordsImage::Segment>::const_iterator RecordsImage::FirstBeyond(
    std::int64_t position) const {
  return std::upper_bound(segments_.begin(), segments_.end(), position,
                          [](std::int64_t at, const Segment& s) { return at < s.offset; });
}

void RecordsImage::Patch(std::int64_t offset, const unsigned char* bytes, std::int64_t count) {
  Own();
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
      std::memcpy(bytes_.data() + segment.at + (from - segment.offset), bytes + (from - offset),
                  static_cast<std::size_t>(to - from));
    }
  }
}

void RecordsImage::Cut(std::int64_t from, std::int64_t to) {
  Own();
  if (from >= to) return;
  std::size_t first = segments_.size();
  while (first > 0 && segments_[first - 1].offset + segments_[first - 1].length > from) --first;
  if (first == segments_.size()) return;
  std::vector<Segment> tail(segments_.begin() + static_cast<std::ptrdiff_t>(first),
                            segments_.end());
  std::size_t base = tail.front().at;
  std::vector<unsigned char> tail_bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(base),
                                        bytes_.end());
  segments_.resize(first);
  bytes_.resize(base);
  last_found_ = 0;
  for (const Segment& segment : tail) {
    const unsigned char* at = tail_bytes.data() + (segment.at - base);
    std::int64_t end = segment.offset + segment.length;
    std::int64_t before = std::min(end, from);
    std::int64_t after = std::max(segment.offset, to);
    if (segment.offset < before) Append(segment.offset, at, before - segment.offset);
    if (after < end) Append(after, at + (after - segment.offset), end - after);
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
// a word, so that a cache file of a few MiB costs a small part of the open it saves.
std::uint64_t HashOf(const unsigned char* bytes, std::size_t count) {
  std::uint64_t a = kPrime1;
  std::uint64_t b = kPrime2;
  std::uint64_t c = kPrime1 ^ kPrime2;
  std::uint64_t d = count;
  auto mix = [](std::uint64_t lane, const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return Rotated(lane ^ word, 29) * kPrime1;
  };
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    a = mix(a, bytes + i);
    b = mix(b, bytes + i + 8);
    c = mix(c, bytes + i + 16);
    d = mix(d, bytes + i + 24);
  }
  for (; i < count; ++i) a = Rotated(a ^ bytes[i], 29) * kPrime1;
  std::uint64_t hash = Rotated(a, 1) + Rotated(b, 7) + Rotated(c, 12) + Rotated(d, 18);
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  return hash;
}

void PutWord(std::string& out, std::uint64_t value) {
  out.append(reinterpret_cast<const char*>(&value), 8);
}

std::uint64_t WordAt(const unsigned char* at) {
  std::uint64_t value;
  std::memcpy(&value, at, 8);
  return value;
}

}  // namespace

std::string RecordsImage::Encode() const {
  std::string out(reinterpret_cast<const char*>(Data()), static_cast<std::size_t>(HeldBytes()));
  for (const Segment& segment : segments_) {
    PutWord(out, static_cast<std::uint64_t>(segment.offset));
    PutWord(out, static_cast<std::uint64_t>(segment.length));
  }
  const std::uint64_t fields[kFixedFields] = {
      status_.identity.device,
      status_.identity.inode,
      static_cast<std::uint64_t>(status_.size),
      static_cast<std::uint64_t>(status_.modified_ns),
      static_cast<std::uint64_t>(status_.changed_ns),
      segments_.size(),
      static_cast<std::uint64_t>(HeldBytes()),
  };
  for (std::uint64_t field : fields) PutWord(out, field);
  out.append(kTag, sizeof kTag);
  PutWord(out, HashOf(reinterpret_cast<const unsigned char*>(out.data()), out.size()));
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
  FileStatus status;
  status.identity = {fields[0], fields[1], true};
  status.size = static_cast<std::int64_t>(fields[2]);
  status.modified_ns = static_cast<std::int64_t>(fields[3]);
  status.changed_ns = static_cast<std::int64_t>(fields[4]);
  auto image = std::make_unique<RecordsImage>(status);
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
  return image;
}

namespace {

// A descriptor of folder when it is a folder of the effective user's own that no one else may
// write (its last part not followed); -1 otherwise. With make, a missing folder is made first,
// with the one that holds it, each for the user alone.
int OpenOwnFolder(const std::string& folder, bool make) {
  if (make) {
    std::string::size_type slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0) ::mkdir(folder.substr(0, slash).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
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

// The cache file behind descriptor, which it takes, mapped, when it is a regular file of the
// user's own that no one else may write and at most limit bytes long; null otherwise.
std::unique_ptr<MappedFile> MapOwnFile(int descriptor, std::int64_t limit) {
  struct stat info;
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 022) != 0 || info.st_size > limit) {
    ::close(descriptor);
    return nullptr;
  }
  return MappedFile::Map(descriptor, static_cast<std::size_t>(info.st_size));
}

bool WriteWhole(int descriptor, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

std::int64_t ModifiedNs(const struct stat& info) {
  return std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
}

// Keeps the folder bounded: past RecordsCache::kKeptFiles cache files the oldest written go, and
// so do the temporary files of writers killed midway (a writer's own is seconds old).
void Prune(int folder) {
  constexpr std::time_t kAbandonedAfterSeconds = 600;
  int listing = ::dup(folder);
  DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
  if (entries == nullptr) {
    if (listing >= 0) ::close(listing);
    return;
  }
  std::vector<std::pair<std::int64_t, std::string>> caches;  // by when they were written
  std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(entries)) {
    std::string name = entry->d_name;
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    if (name.ends_with(".records")) {
      caches.emplace_back(ModifiedNs(info), name);
    } else if (name.ends_with(".new") && now - info.st_mtime > kAbandonedAfterSeconds) {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
  ::closedir(entries);
  if (caches.size() <= RecordsCache::kKeptFiles) return;
  std::sort(caches.begin(), caches.end());
  for (std::size_t i = 0; i + RecordsCache::kKeptFiles < caches.size(); ++i) {
    ::unlinkat(folder, caches[i].second.c_str(), 0);
  }
}

}  // namespace

std::string RecordsCache::NameOf(const FileIdentity& identity) {
  char name[64];
  std::snprintf(name, sizeof name, "%llx-%llx.records",
                static_cast<unsigned long long>(identity.device),
                static_cast<unsigned long long>(identity.inode));
  return name;
}

std::unique_ptr<RecordsImage> RecordsCache::Read(const FileStatus& status) const {
  if (!On() || !status.identity.exists) return nullptr;
  int folder = OpenOwnFolder(folder_, false);
  if (folder < 0) return nullptr;
  int descriptor =
      ::openat(folder, NameOf(status.identity).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  ::close(folder);
  if (descriptor < 0) return nullptr;
  // The image holds less than the library: anything longer is not an image of it.
  std::unique_ptr<MappedFile> file = MapOwnFile(descriptor, status.size + (1 << 20));
  if (file == nullptr) return nullptr;
  std::unique_ptr<RecordsImage> image = RecordsImage::Decode(std::move(file));
  if (image == nullptr || !SameState(image->status(), status)) return nullptr;
  return image;
}

void RecordsCache::Write(const RecordsImage& image) const {
  if (!On()) return;
  int folder = OpenOwnFolder(folder_, true);
  if (folder < 0) return;
  std::string name = NameOf(image.status().identity);
  std::string temporary = name + "." + std::to_string(::getpid()) + ".new";
  ::unlinkat(folder, temporary.c_str(), 0);  // left by a process of this number that was killed
  int descriptor = ::openat(folder, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor >= 0) {
    bool written = ::fchmod(descriptor, 0600) == 0 && WriteWhole(descriptor, image.Encode());
    written = ::close(descriptor) == 0 && written;
    // The old file goes first: a rename over an existing file makes ext4 (auto_da_alloc) start
    // writing the new one's data to the disk at once, which the rename and the next change's
    // syncs then wait for, milliseconds a copy that may be lost does not deserve. Until the
    // rename a reader finds no cache and reads the library.
    if (written) ::unlinkat(folder, name.c_str(), 0);
    if (!written || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
      ::unlinkat(folder, temporary.c_str(), 0);
    }
  }
  Prune(folder);
  ::close(folder);
}
