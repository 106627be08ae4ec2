// The tree `pomutil mount` shows of a library, over LIBRARY:
//
//   NAME                  each member's newest version
//   .versions/NAME/N      every version of each member
//   .groups/GROUP/NAME    each group's members, in their newest versions
//   .classes/CLASS/NAME   each class's versions, by member (the newest the class holds of each)
//   .description          the library's description, one line
//   .report               the library's report, as pomrel -LIST writes it
//
// Only active versions appear. Member, group and class names are folded to upper case by the
// engine, so the tree's own lower-case names never meet them; a stored name that is no usable file
// name ("", ".", "..", one with a slash) is left out.
//
// Every call looks at the library afresh: LIBRARY::Refresh() takes a shared lock for the look, so
// the tree is the library as of a completed change, and no lock is held between calls. The look
// is skipped while the file's status (file, size, modification and change times) is what it was
// before the last one, once its change time lies far enough back that no change could have left
// it as it was. A version is one node for as long as it stands where it stands (member, number,
// place in the file, stamp and length), so its attributes and bytes may be cached by the kernel;
// the names of the folders in .versions, .groups and .classes, and of the versions in
// .versions/NAME, lead to the same node until they are gone, so the kernel may keep them too (the
// mount drops them when they change); names in folders that a change can point elsewhere (NAME,
// the groups' and classes' members) are asked for each time.
// Before a version's first bytes are handed out its data are summed against their checksum (once
// for each load of the library); a version that does not match reads as EIO and is logged. A
// version read in pieces is read through a stream of its own on the file, which takes no lock: it
// is summed there on several threads at its first piece, and each piece is handed over as its
// place in that stream's file, which the mount passes to the kernel without copying it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/library.h"
#include "engine/version_reader.h"
#include "pomutil/change_stamp.h"
#include "platform/fuse/read_only_mount.h"
#include "pomutil/listing.h"

class LibraryTree : public fusefs::ReadOnlyTree {
 public:
  // library: loaded, its password accepted; path: the file, as an absolute path (the served
  // program leaves the folder it started in); options: those it was opened with.
  LibraryTree(std::unique_ptr<LIBRARY> library, std::string path, const LibraryOptions& options);

  int Lookup(fusefs::NodeId folder, const std::string& name, fusefs::Node* out) override;
  int Attributes(fusefs::NodeId id, fusefs::Node* out) override;
  int List(fusefs::NodeId folder, std::vector<fusefs::FolderEntry>* out) override;
  int Read(fusefs::NodeId file, std::int64_t offset, std::size_t size, char* out,
           fusefs::ReadBytes* got) override;
  void Refresh() override { Fresh(); }
  // A writer's journal stands beside the library.
  bool Changing() const override;
  void HoldStill(bool hold) override { holding_still_ = hold; }
  std::uint64_t Edition() const override { return edition_; }
  std::vector<std::string> Sources() const override { return {path_}; }
  std::uint64_t OwnOpens() const override { return own_opens_; }

 private:
  enum class Kind { kMemberFolder, kGroupFolder, kClassFolder, kVersion, kText };
  // What a node numbered by the tree stands for; a version also by where it stands.
  using NodeKey = std::tuple<Kind, std::string, s32, s32, s32, s32>;
  // What the loaded library shows, made again whenever it was loaded again.
  struct Layout {
    Listing listing;
    std::map<std::string, std::vector<const VersionInfo*>> members;  // by number
    std::map<std::string, std::vector<std::string>> groups;          // member names
    std::map<std::string, std::map<std::string, const VersionInfo*>> classes;
    std::unordered_map<fusefs::NodeId, const VersionInfo*> versions;  // by node
    std::unordered_map<fusefs::NodeId, bool> sound;                   // checksums summed
    std::string description;
    std::optional<std::string> report;
    fusefs::NodeId description_id = 0, report_id = 0;
  };

  // 0 when the library is there to be read (loaded again when it changed), else the errno for
  // the call, after a line in the log when the trouble is new.
  int Fresh();
  // The library as it is now, when it was loaded again or its trouble changed; edition_ moves on.
  int LookAgain();
  void Reopen();
  // Attributes and List on the library as it is loaded.
  int Describe(fusefs::NodeId id, fusefs::Node* out);
  int Children(fusefs::NodeId folder, std::vector<fusefs::FolderEntry>* out);
  const NodeKey* KeyOf(fusefs::NodeId id) const;
  void Build();
  fusefs::NodeId NodeFor(const NodeKey& key);
  fusefs::Node FolderNode(fusefs::NodeId id) const;
  fusefs::Node TextNode(fusefs::NodeId id, const std::string& text) const;
  fusefs::Node VersionNode(const VersionInfo& version, double name_seconds);
  const VersionInfo* Newest(const std::string& member) const;
  // The version the layout shows as id; null when it shows none.
  const VersionInfo* KnownVersion(fusefs::NodeId id) const;
  const std::string& ReportText();
  // The whole version into out, summed on the way; *count 0 unless it matches its checksum.
  int ReadWhole(fusefs::NodeId id, const VersionInfo& version, char* out, std::size_t* count);
  // A piece of a version through a reader of its own (reading_), made for it at its first piece:
  // no lock and no look at the library for each piece, since a stored version's bytes never
  // change. The whole version is summed before its first piece goes (EIO, logged once, when it
  // does not match its checksum); a piece is handed over as a place in the reader's file, or,
  // where that has no descriptor, copied into out.
  int ReadPiece(fusefs::NodeId id, const VersionInfo& version, std::int64_t offset,
                std::size_t size, char* out, fusefs::ReadBytes* got);
  // What a sum of the version's data (summed, from ReadVersionData) means for a read; notes it.
  int Summed(fusefs::NodeId id, const VersionInfo& version, Result summed);
  void LogLine(const std::string& text) const;
  // Why the library cannot be read now, for the log.
  std::string TroubleText(Result status) const;

  std::unique_ptr<LIBRARY> library_;
  std::string path_;
  LibraryOptions options_;
  std::string password_;  // stored when the user was let in
  s32 built_generation_ = -1;
  s32 builds_ = 0;
  std::unique_ptr<Layout> layout_;
  std::map<NodeKey, fusefs::NodeId> ids_;
  std::vector<NodeKey> keys_;  // by node, from kFirstNode on
  Result trouble_ = Result::kOk;
  std::uint64_t edition_ = 0;
  bool holding_still_ = false;
  // The file's status before the last look that found the library sound, when it tells of every
  // change made since.
  std::optional<ChangeStamp> unchanged_;
  bool locked_out_ = false;
  // The version last read in pieces, through a stream of its own, which reads without a lock.
  std::shared_ptr<VersionReader> reading_;
  fusefs::NodeId read_node_ = 0;
  std::atomic<std::uint64_t> own_opens_ = 0;
};
