// The records cache: a copy of a library's record bytes, without the versions' data, kept in a
// folder of the user's own, so that opening a large library reads one small file instead of one
// piece of the library per entry.
//
// A RecordsImage holds bytes of one library file at their offsets, in segments, together with the
// status of the file they were taken from. Its invariant: every byte it holds is the byte the file
// held at that offset in that status. It knows nothing of records: a reader that asks for a byte
// it does not hold is told so, and reads the file instead.
//
// A library's cache is a file written whole (its records file) and, beside it, perhaps a changes
// file: what the changes made since did to the image (its appends, patches and cuts, in order),
// for the records file of one hash, so that a change of a few bytes writes a few bytes and not the
// whole image again. The pair is trusted only when all of these hold: the folder and the files are
// the effective user's own and no one else may write them; their format tags and hashes hold (a
// torn or damaged file reads as no cache, a changes file made for another records file as none);
// and the status recorded last equals the library's current one in identity, size, modification
// and change time. A writer records an image only once the state it shows has settled
// (SettledBefore()): a later change of the library then cannot give it the same status again.
// Deleting the cache, or any file in it, is always safe.
//
// A cache file is never written in place: each writer writes a new file and renames it into
// place, so a file once named is never changed again. A reader therefore maps it instead of
// reading it (no copy, no fresh pages; the changes file is applied in the mapping, a page it
// patches copied for this process alone); a file cut short in place all the same (by hand: only the
// user may write it) makes the image of no use when it is checked before its first change
// (RecordsImage::Own()), and kills a process that reads the missing pages before that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/file_system.h"

// An allocator that leaves new bytes as they come: an image's buffer is filled by a read or a copy
// at once, and zeroing a few MiB first would cost as much as the read.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }
};
using ImageBytes = std::vector<unsigned char, UninitializedAllocator<unsigned char>>;

// A private mapping of a whole file, with room behind it, unmapped and closed with the object.
class MappedFile {
 public:
  // The mapping of the regular file behind descriptor, which it takes, and at least room bytes of
  // fresh memory behind the file's; null (and descriptor closed) when it cannot be mapped.
  static std::unique_ptr<MappedFile> Map(int descriptor, std::size_t length,
                                         std::size_t room = 0);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  unsigned char* data() const { return data_; }
  std::size_t length() const { return length_; }
  // The file's bytes and the room behind them. Once Writable() answered true, all may be written:
  // a written page of the file's becomes this process's own copy, and the file never sees it.
  std::size_t capacity() const { return capacity_; }
  bool Writable();
  // Whether the file still holds every byte mapped (it was not cut short meanwhile).
  bool Whole() const;

 private:
  MappedFile(int descriptor, unsigned char* data, std::size_t length, std::size_t capacity)
      : descriptor_(descriptor), data_(data), length_(length), capacity_(capacity) {}
  int descriptor_;
  unsigned char* data_;
  std::size_t length_;
  std::size_t capacity_;
  bool writable_ = false;
};

// Whether two statuses show the same state of one file: identity, size, modification and change
// time all equal.
bool SameState(const FileStatus& a, const FileStatus& b);

// Whether a library whose status is library had settled: no later change can leave its change
// time as it is. folder is the status of the library's folder, taken before the library's own:
// its change time, stamped by the same file system's clock, is strictly later than the library's
// (any change after it is stamped at least as late), and both stand on one device (a library
// bound alone onto another file system's name has that file system's folder).
bool SettledBefore(const FileStatus& library, const FileStatus& folder);

class RecordsImage {
 public:
  explicit RecordsImage(const FileStatus& status = {}) : status_(status) {}

  // The status of the file whose bytes the image holds.
  const FileStatus& status() const { return status_; }
  void set_status(const FileStatus& status) { status_ = status; }
  // Where the file's last record ends: the image holds every record byte a load reads before it
  // (a version's checksum, which a load skips with its data, may be left out). Not recorded in
  // the cache file: the load that reads the image finds it.
  std::int64_t records_end() const { return records_end_; }
  void set_records_end(std::int64_t end) { records_end_ = end; }

  // Makes the bytes held the image's own, a copy of the cache file it maps: true, or false when
  // that file was cut short meanwhile, and the image then holds nothing. A change of the image
  // makes its bytes its own first unless it fits the mapping (its room, written in place: so the
  // changes file is applied to a records file as it is read).
  bool Own();
  // Adds count bytes that the file holds at offset, which is at or past End().
  void Append(std::int64_t offset, const unsigned char* bytes, std::int64_t count);
  // The bytes held within [offset, offset + count) become the file's new ones, bytes.
  void Patch(std::int64_t offset, const unsigned char* bytes, std::int64_t count);
  // Lets the bytes held within [from, to) go. Meant for the last segments: it costs a move of
  // every byte held behind to.
  void Cut(std::int64_t from, std::int64_t to);

  // The records file the image was read from or last written as (its base): whether there is one,
  // and the hash it ends with. An image made from the library's file has none until written.
  bool HasBase() const { return has_base_; }
  std::uint64_t BaseHash() const { return base_hash_; }
  // Every Append, Patch and Cut that changed the image since its base, encoded in order.
  const std::string& Changes() const { return changes_; }
  // The image is now what a records file ending with hash holds; its changes start anew.
  void Rebase(std::uint64_t hash);
  // The bytes held from position on, to the end of the segment that holds position (*count of
  // them); null when position is not held.
  const unsigned char* Find(std::int64_t position, std::int64_t* count) const;
  // Whether the image holds count bytes at offset and they equal bytes.
  bool Holds(std::int64_t offset, const void* bytes, std::int64_t count) const;
  // Past the last byte held; 0 when it holds none.
  std::int64_t End() const;
  std::int64_t HeldBytes() const {
    return static_cast<std::int64_t>(mapped_ != nullptr ? mapped_held_ : bytes_.size());
  }

  // The image as a records file's bytes: the segments' bytes, the segment table, the status, a
  // format tag and a hash of all that. EncodeTrailer() gives what follows the bytes (the file is
  // written from the bytes held, HeldData(), not from a copy) and the hash the file ends with.
  std::string Encode() const;
  std::string EncodeTrailer(std::uint64_t* hash) const;
  const unsigned char* HeldData() const { return Data(); }
  // The image that bytes encode, its base that file; null when the tag, the hash or any length
  // does not hold.
  static std::unique_ptr<RecordsImage> Decode(const unsigned char* bytes, std::size_t count);
  // The same, its bytes held in the mapped file until the image first changes.
  static std::unique_ptr<RecordsImage> Decode(std::unique_ptr<MappedFile> file);

  // The changes since the base, with the image's status, as a changes file's bytes.
  std::string EncodeChanges() const;
  // Makes the changes a changes file holds, its status the image's. False, the image left as it
  // was, when the file is torn or damaged or was made for another base.
  bool ApplyChanges(const unsigned char* bytes, std::size_t count);

 private:
  struct Segment {
    std::int64_t offset;  // in the file
    std::int64_t length;
    std::size_t at;  // in bytes_
  };
  // Makes sure that count more bytes can be held: a mapped image without that room (or that may
  // not be written) makes its bytes its own.
  void MakeRoom(std::size_t count);
  unsigned char* Bytes() { return mapped_ != nullptr ? mapped_->data() : bytes_.data(); }
  void KeepFirst(std::size_t count);  // of the bytes held
  // Append without recording it among the changes, into room made.
  void AddBytes(std::int64_t offset, const unsigned char* bytes, std::int64_t count);
  void RecordChange(std::uint64_t kind, std::int64_t at, std::int64_t count,
                    const unsigned char* bytes);
  FileStatus status_;
  std::int64_t records_end_ = 0;
  bool has_base_ = false;
  std::uint64_t base_hash_ = 0;
  std::string changes_;
  std::vector<Segment> segments_;  // by offset, disjoint and not adjacent
  // The bytes held: those of bytes_, or while the image maps its cache file the first
  // mapped_held_ of the file's.
  ImageBytes bytes_;
  std::unique_ptr<MappedFile> mapped_;
  std::size_t mapped_held_ = 0;
  const unsigned char* Data() const {
    return mapped_ != nullptr ? mapped_->data() : bytes_.data();
  }
  // The image that bytes encode but for the bytes it holds, which stand first in bytes (their
  // count in *held); null as Decode().
  static std::unique_ptr<RecordsImage> DecodeLayout(const unsigned char* bytes, std::size_t count,
                                                    std::size_t* held);
  // The first segment that begins past position (segments stand by offset).
  std::vector<Segment>::const_iterator FirstBeyond(std::int64_t position) const;
  mutable std::size_t last_found_ = 0;  // a reader asks for the segments one behind the other
};

// The cache folder of one program. An empty name, or a folder that cannot be made or is not the
// user's own (another owner, or writable by others), is no cache: nothing is read or written.
class RecordsCache {
 public:
  explicit RecordsCache(std::string folder) : folder_(std::move(folder)) {}

  bool On() const { return !folder_.empty(); }
  // The image recorded for the library whose current status is status (its records file with
  // the changes file made for it); null when none can be trusted.
  std::unique_ptr<RecordsImage> Read(const FileStatus& status) const;
  // Records image for the library of its status, whole or not at all (a new file put in the old
  // one's place); a failure leaves no cache for it, or the earlier one, which its status no longer
  // matches. While the image's changes since its base take at most a kChangesPartAtMost-th of its
  // bytes, or at most kChangesAlwaysFit bytes (a page: a records file takes no fewer), and the
  // records file in the folder is still its base, only a changes file is written; otherwise the
  // records file, whole, and the image is based on it. Makes the folder (and the one that holds
  // it) with the user's rights alone. Each records file written also keeps the folder bounded:
  // past kKeptFiles records files the oldest written go, with their changes (a library whose
  // cache went is read from its file at its next open, which writes one again).
  void Write(RecordsImage& image) const;
  static constexpr std::size_t kKeptFiles = 128;
  static constexpr std::int64_t kChangesPartAtMost = 8;
  static constexpr std::int64_t kChangesAlwaysFit = 4096;
  // The names of a library's records file and changes file in the folder: its device and inode.
  static std::string NameOf(const FileIdentity& identity);
  static std::string ChangesNameOf(const FileIdentity& identity);

 private:
  std::string folder_;
};
