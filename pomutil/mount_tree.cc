/*
 * Shows a library as a folder tree: the newest version of each member at the root, with folders
 * for all versions, groups and classes and two text files beside them. Lookup, Attributes and List
 * first call Fresh, which has Build make a new Layout when the library's generation has moved, and
 * then answer from that Layout. Its maps point into its own listing, whose entries belong to
 * library_, so the layout must go before the library does. NodeFor numbers nodes across rebuilds.
 * Reads of a known version skip Fresh and go through ReadWhole or ReadPiece, both of which check
 * the checksum.
 */
#include "pomutil/mount_tree.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/password.h"
#include "platform/dos/file_stamp.h"

using fusefs::FolderEntry;
using fusefs::Node;
using fusefs::NodeId;

namespace {

// Nodes below kFirstNode have a fixed meaning and no entry in keys_. The three folders are
// kRootNode + 1 to + 3, so numbering starts at kRootNode + 4; a new fixed folder must go before
// kFirstNode.
enum FixedNode : NodeId {
  kVersionsNode = fusefs::kRootNode + 1,
  kGroupsNode,
  kClassesNode,
  kFirstNode,  // the first node the tree numbers as it meets them
};

struct FixedName {
  const char* name;
  NodeId id;
};
constexpr FixedName kTopFolders[] = {
    {".versions", kVersionsNode}, {".groups", kGroupsNode}, {".classes", kClassesNode}};
constexpr char kDescriptionName[] = ".description";
constexpr char kReportName[] = ".report";

// A version's attributes and bytes stay as they are while it is the same node.
constexpr double kFixedSeconds = 60;
// A version's number names it until it is deleted, a folder's name its folder until the last
// entry in it goes: the kernel may keep such a name until the mount tells it that it is gone.
// So may it keep a folder's attributes, until the mount tells it that they changed.
constexpr double kKeptSeconds = 24 * 60 * 60;
// A large version is summed on up to this many threads before its first byte goes: the reader
// waits for the sum.
const int kCheckThreads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));

// Says whether a name from the library can be shown. Empty names, dot names and names with a slash
// cannot be file names, and the fixed names at the root would hide a member called the same. Build
// leaves out members, groups and classes that fail here.
bool UsableName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return false;
  }
  return name != kDescriptionName && name != kReportName &&
         std::none_of(std::begin(kTopFolders), std::end(kTopFolders),
                      [&name](const FixedName& fixed) { return name == fixed.name; });
}

// For failures only: kOk would fall through to EIO, so callers test for it first.
int ErrorFor(Result result) {
  switch (result) {
    case Result::kInUse:
      return EBUSY;
    case Result::kNotFound:
      return ESTALE;
    default:
      return EIO;
  }
}

int CopyOut(const std::string& text, std::int64_t offset, std::size_t size, char* out,
            std::size_t* count) {
  // The offset is held between 0 and the text's size, so the subtraction below cannot wrap. With
  // 10 bytes of text, offset 8 and size 4096 copy 2 bytes; offset 10 or more copies none, which a
  // reader takes as the end.
  auto from = static_cast<std::size_t>(std::min<std::int64_t>(
      std::max<std::int64_t>(offset, 0), static_cast<std::int64_t>(text.size())));
  *count = std::min(size, text.size() - from);
  std::memcpy(out, text.data() + from, *count);
  return 0;
}

}  // namespace

LibraryTree::LibraryTree(std::unique_ptr<LIBRARY> library, std::string path,
                         const LibraryOptions& options)
    : library_(std::move(library)), path_(std::move(path)), options_(options) {
  // Kept from the time of mounting; Build compares it with the password stored in each later load.
  password_ = StoredPassword(*library_);
}

void LibraryTree::LogLine(const std::string& text) const {
  fusefs::Log("pomutil: " + path_ + ": " + text);
}

std::string LibraryTree::TroubleText(Result status) const {
  // A change cut short, or a journal that cannot be applied, is told as the other programs tell it.
  std::string recovery = library_->RecoveryText(status, path_);
  if (!recovery.empty()) return recovery;
  if (status == Result::kInUse) return "stays locked by another program";
  return "cannot be read now: not a library, or damaged (pomutil verify names the damage)";
}

void LibraryTree::Reopen() {
  std::unique_ptr<LIBRARY> fresh;
  // Raised before the attempt, so opens that fail are counted too.
  ++own_opens_;
  // On failure the old library_ and its layout stay in place, and the next look tries again.
  if (LIBRARY::Open(path_.c_str(), "rb", fresh, options_) != Result::kOk) return;
  if (!fresh->IsLoaded() && library_->IsLoaded()) return;
  layout_.reset();  // it points into the library it was made from
  library_ = std::move(fresh);
  // The generation noted belongs to the object just replaced and says nothing about the new one.
  built_generation_ = -1;
}

// Brings layout_ up to date, or returns an errno value. Callers may use layout_ only after a 0:
// Reopen may have dropped it, and a failed look does not build another.
int LibraryTree::Fresh() {
  // While holding_still_ is set the file is not looked at, and the outcome of the last look is
  // given again. Without a layout there is nothing to answer from, so the look goes ahead.
  if (holding_still_ && layout_ != nullptr) {
    return trouble_ != Result::kOk ? ErrorFor(trouble_) : locked_out_ ? EACCES : 0;
  }
  // The status is taken before the look: a change made after it gives the file another one.
  std::optional<ChangeStamp> stamp = StampOf(path_);
  // The same stamp as at the last good look means that the layout still stands, which spares a
  // Refresh on each call. A stamp that could not be taken is empty and cannot match.
  if (unchanged_ && stamp == unchanged_) return locked_out_ ? EACCES : 0;
  // Cleared before the look, so a failed one leaves no stamp behind and the next call looks again.
  unchanged_.reset();
  int error = LookAgain();
  // A stamp that Settled turns down is not remembered; the next call then does the full look once
  // more.
  if (error == 0 && stamp && Settled(*stamp)) unchanged_ = stamp;
  return error;
}

// The error_code form does not throw; a path that cannot be examined counts as no journal.
bool LibraryTree::Changing() const {
  std::error_code error;
  return std::filesystem::exists(library_->JournalPath(), error);
}

int LibraryTree::LookAgain() {
  // A LIBRARY that could not load the file stays unloaded: one opened afresh sees whether the
  // file is a library again (put back, or its journal rolled back).
  if (!library_->IsLoaded()) Reopen();
  Result status = library_->Refresh();
  // Refresh can return kOk with no library loaded; the reason is then fetched, so that the missing
  // load is not taken for success.
  if (status == Result::kOk && !library_->IsLoaded()) status = library_->NotLoadedStatus();
  // Logged only when the status differs from the last one, so a lasting trouble gives one line
  // rather than one for each request. The comparison must come before trouble_ is set.
  if (status != trouble_ && status != Result::kOk) LogLine(TroubleText(status));
  // Both the start and the end of a trouble count as a new edition, as each Build does.
  if (status != trouble_) ++edition_;
  trouble_ = status;
  if (status != Result::kOk) return ErrorFor(status);
  // The layout is missing before the first look and after Reopen; otherwise a rebuild waits until
  // the generation moves.
  if (layout_ == nullptr || built_generation_ != library_->Generation()) {
    Build();
    // The layout now holds entries of this load only: those of earlier ones can go, so a long
    // mount of a busy library stays small.
    library_->ReleaseEarlierLoads();
  }
  return locked_out_ ? EACCES : 0;
}

// Makes the layout for the load now in library_. The order matters: members are filled and sorted
// before the groups, which ask Newest, and the class folders exist before versions are put in
// them.
void LibraryTree::Build() {
  built_generation_ = library_->Generation();
  // A reader holds the file it was opened on, which may no longer be the library's.
  reading_.reset();
  ++edition_;
  bool was_locked_out = locked_out_;
  locked_out_ = StoredPassword(*library_) != password_;
  // Logged when the password first differs, not at each later load. The layout is built all the
  // same, and Fresh answers EACCES for as long as locked_out_ holds.
  if (locked_out_ && !was_locked_out) {
    LogLine("its password was changed: unmount it and mount it again with the new one");
  }
  layout_ = std::make_unique<Layout>();
  Layout& layout = *layout_;
  // The maps below keep pointers into listing.versions, so that vector must not grow or be
  // replaced once they are filled.
  layout.listing = ListLibrary(*library_);
  layout.description = layout.listing.description + "\n";
  // The texts change with the library, so each load shows them as new nodes.
  ++builds_;
  layout.description_id = NodeFor({Kind::kText, kDescriptionName, builds_, 0, 0, 0});
  layout.report_id = NodeFor({Kind::kText, kReportName, builds_, 0, 0, 0});
  for (const VersionInfo& version : layout.listing.versions) {
    if (!UsableName(version.member)) continue;
    layout.members[version.member].push_back(&version);
    // VersionNode gives the version its number here, which lets a later request by node alone find
    // it.
    layout.versions[VersionNode(version, 0).id] = &version;
  }
  for (auto& [name, versions] : layout.members) {
    // The listing is in file order, which need not be number order. After sorting, back() is the
    // newest: 3, 1, 2 becomes 1, 2, 3.
    std::sort(versions.begin(), versions.end(),
              [](const VersionInfo* a, const VersionInfo* b) { return a->number < b->number; });
  }
  for (const SetInfo& group : layout.listing.groups) {
    if (!UsableName(group.name)) continue;
    std::vector<std::string>& members = layout.groups[group.name];
    for (const std::string& member : group.members) {
      // A member without a version in the layout is left out, which is why Children may use the
      // result of Newest without a test.
      if (Newest(member) != nullptr) members.push_back(member);
    }
  }
  for (const SetInfo& set : layout.listing.classes) {
    if (!UsableName(set.name)) continue;
    layout.classes[set.name];  // an empty class is an empty folder
  }
  for (const VersionInfo& version : layout.listing.versions) {
    if (!UsableName(version.member)) continue;
    for (const std::string& name : version.classes) {
      auto found = layout.classes.find(name);
      if (found == layout.classes.end()) continue;
      // A new entry starts as null. When a class holds versions 2 and 5 of one member, 5 is shown,
      // whichever comes first in the file.
      const VersionInfo*& held = found->second[version.member];
      if (held == nullptr || held->number < version.number) held = &version;
    }
  }
}

// The same key gets the same number for the whole life of the tree. A new key gets the number that
// matches its place in keys_: the first gets kFirstNode and stands at keys_[0]. Entries must not
// be removed or reordered, or KeyOf would find the wrong key.
NodeId LibraryTree::NodeFor(const NodeKey& key) {
  auto [at, added] = ids_.emplace(key, kFirstNode + keys_.size());
  if (added) keys_.push_back(key);
  return at->second;
}

// A folder has no time of its own in the library, so each shows the time of the library's last
// change.
Node LibraryTree::FolderNode(NodeId id) const {
  Node node;
  node.id = id;
  node.folder = true;
  node.modified = node.changed = library_->Header().change_time;
  node.attribute_seconds = node.name_seconds = kKeptSeconds;
  // The top folders are there for as long as the mount.
  node.lasting = id < kFirstNode;
  return node;
}

Node LibraryTree::TextNode(NodeId id, const std::string& text) const {
  Node node = FolderNode(id);
  node.folder = false;
  node.attribute_seconds = node.name_seconds = 0;  // the name shows another node after a change
  node.size = static_cast<std::int64_t>(text.size());
  return node;
}

Node LibraryTree::VersionNode(const VersionInfo& version, double name_seconds) {
  Node node;
  // Offset, added time and length are in the key beside the number, so a version deleted and added
  // again under the same number is another node. The kernel then does not show it with attributes
  // or bytes kept from the old one.
  node.id = NodeFor({Kind::kVersion, version.member, version.number, version.entry->Offset(),
                     version.added_time, version.length});
  node.size = version.length;
  node.changed = version.added_time;
  // A stamp that gives no valid time falls back to the time the version was added.
  node.modified =
      dos::UnpackDosStamp({version.file_time, version.file_date}).value_or(version.added_time);
  node.attribute_seconds = kFixedSeconds;
  node.name_seconds = name_seconds;
  return node;
}

// Null when the layout has no such member. Build makes an entry only by adding a version to it, so
// back() has something to return.
const VersionInfo* LibraryTree::Newest(const std::string& member) const {
  auto found = layout_->members.find(member);
  return found == layout_->members.end() ? nullptr : found->second.back();
}

// Made on first need and kept until the next Build. List writes to a named file, so the text takes
// the way through a temporary one.
const std::string& LibraryTree::ReportText() {
  std::optional<std::string>& report = layout_->report;
  if (report) return *report;
  std::string name = (std::filesystem::temp_directory_path() / "pomutil-report-XXXXXX").string();
  int descriptor = mkstemp(name.data());
  // Set before anything can fail: after a failure the report is an empty text for this layout and
  // is not tried again on each call.
  report.emplace();
  if (descriptor < 0) return *report;
  close(descriptor);
  if (library_->List(name.c_str()) == Result::kOk) {
    std::ifstream in(name, std::ios::binary);
    report->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(name);
  return *report;
}

int LibraryTree::Lookup(NodeId folder, const std::string& name, Node* out) {
  if (int error = Fresh()) return error;
  const Layout& layout = *layout_;
  // The fixed names are tried before the members, in line with UsableName, which keeps members
  // from having them.
  if (folder == fusefs::kRootNode) {
    for (const FixedName& fixed : kTopFolders) {
      if (name == fixed.name) return Describe(fixed.id, out);
    }
    if (name == kDescriptionName) return Describe(layout.description_id, out);
    if (name == kReportName) return Describe(layout.report_id, out);
    const VersionInfo* newest = Newest(name);
    if (newest == nullptr) return ENOENT;
    *out = VersionNode(*newest, 0);
    return 0;
  }
  if (folder == kVersionsNode || folder == kGroupsNode || folder == kClassesNode) {
    bool there = folder == kVersionsNode  ? layout.members.count(name) > 0
                 : folder == kGroupsNode ? layout.groups.count(name) > 0
                                         : layout.classes.count(name) > 0;
    if (!there) return ENOENT;
    Kind kind = folder == kVersionsNode ? Kind::kMemberFolder
                : folder == kGroupsNode ? Kind::kGroupFolder
                                        : Kind::kClassFolder;
    *out = FolderNode(NodeFor({kind, name, 0, 0, 0, 0}));
    return 0;
  }
  // A folder the tree numbered: the names in it.
  std::vector<FolderEntry> entries;
  // Searching the full list keeps one rule for what a folder holds and how long its names may be
  // kept. A node that is a file gives ENOTDIR from there.
  if (int error = Children(folder, &entries)) return error;
  for (FolderEntry& entry : entries) {
    if (entry.name == name) {
      *out = entry.node;
      return 0;
    }
  }
  return ENOENT;
}

int LibraryTree::Attributes(NodeId id, Node* out) {
  if (int error = Fresh()) return error;
  return Describe(id, out);
}

int LibraryTree::List(NodeId folder, std::vector<FolderEntry>* out) {
  if (int error = Fresh()) return error;
  return Children(folder, out);
}

// The reverse of NodeFor; null for the fixed nodes and for numbers not given out yet.
const LibraryTree::NodeKey* LibraryTree::KeyOf(NodeId id) const {
  if (id < kFirstNode || id - kFirstNode >= keys_.size()) return nullptr;
  return &keys_[id - kFirstNode];
}

// Needs a layout, so Fresh must have succeeded first. The present text nodes are tested before the
// keys, which is why a text key met further down can only belong to an earlier load.
int LibraryTree::Describe(NodeId id, Node* out) {
  const Layout& layout = *layout_;
  if (id == layout.description_id) {
    *out = TextNode(id, layout.description);
    return 0;
  }
  if (id == layout.report_id) {
    *out = TextNode(id, ReportText());
    return 0;
  }
  if (id < kFirstNode) {
    *out = FolderNode(id);
    return 0;
  }
  const NodeKey* key = KeyOf(id);
  if (key == nullptr) return ENOENT;
  const std::string& name = std::get<std::string>(*key);
  bool there = false;
  switch (std::get<Kind>(*key)) {
    case Kind::kVersion: {
      auto found = layout.versions.find(id);
      // The number was given out once, but the version is not in this layout, for instance because
      // it was deleted.
      if (found == layout.versions.end()) return ENOENT;
      *out = VersionNode(*found->second, 0);
      return 0;
    }
    case Kind::kMemberFolder:
      there = layout.members.count(name) > 0;
      break;
    case Kind::kGroupFolder:
      there = layout.groups.count(name) > 0;
      break;
    case Kind::kClassFolder:
      there = layout.classes.count(name) > 0;
      break;
    case Kind::kText:
      return ESTALE;  // of an earlier load
  }
  if (!there) return ENOENT;
  *out = FolderNode(id);
  return 0;
}

int LibraryTree::Children(NodeId folder, std::vector<FolderEntry>* out) {
  const Layout& layout = *layout_;
  out->clear();
  // Generic because the three maps hold different values; only their keys, the folder names, are
  // used.
  auto add_folders = [&](const auto& by_name, Kind kind) {
    for (const auto& entry : by_name) {
      out->push_back({entry.first, FolderNode(NodeFor({kind, entry.first, 0, 0, 0, 0}))});
    }
  };
  switch (folder) {
    case fusefs::kRootNode:
      for (const FixedName& fixed : kTopFolders) out->push_back({fixed.name, FolderNode(fixed.id)});
      out->push_back({kDescriptionName, TextNode(layout.description_id, layout.description)});
      out->push_back({kReportName, TextNode(layout.report_id, ReportText())});
      for (const auto& [name, versions] : layout.members) {
        out->push_back({name, VersionNode(*versions.back(), 0)});
      }
      return 0;
    case kVersionsNode:
      add_folders(layout.members, Kind::kMemberFolder);
      return 0;
    case kGroupsNode:
      add_folders(layout.groups, Kind::kGroupFolder);
      return 0;
    case kClassesNode:
      add_folders(layout.classes, Kind::kClassFolder);
      return 0;
    default:
      break;
  }
  const NodeKey* key = KeyOf(folder);
  if (key == nullptr) return ENOTDIR;
  Kind kind = std::get<Kind>(*key);
  const std::string& name = std::get<std::string>(*key);
  if (kind == Kind::kMemberFolder) {
    auto found = layout.members.find(name);
    if (found == layout.members.end()) return ENOENT;
    for (const VersionInfo* version : found->second) {
      // The name may be kept long, since a number stands for one version until that is deleted;
      // elsewhere a version's name gets 0.
      out->push_back({std::to_string(version->number), VersionNode(*version, kKeptSeconds)});
    }
  } else if (kind == Kind::kGroupFolder) {
    auto found = layout.groups.find(name);
    if (found == layout.groups.end()) return ENOENT;
    for (const std::string& member : found->second) {
      out->push_back({member, VersionNode(*Newest(member), 0)});
    }
  } else if (kind == Kind::kClassFolder) {
    auto found = layout.classes.find(name);
    if (found == layout.classes.end()) return ENOENT;
    for (const auto& [member, version] : found->second) {
      // Shows the version that the class holds, which may be older than the member's newest.
      out->push_back({member, VersionNode(*version, 0)});
    }
  } else {
    return ENOTDIR;
  }
  return 0;
}

const VersionInfo* LibraryTree::KnownVersion(NodeId id) const {
  // Read asks before it calls Fresh, when Reopen may have left no layout.
  if (layout_ == nullptr) return nullptr;
  auto found = layout_->versions.find(id);
  return found == layout_->versions.end() ? nullptr : found->second;
}

// The caller must set *count to 0 and give room for the whole version, as the pieces are appended
// at out + *count.
int LibraryTree::ReadWhole(NodeId id, const VersionInfo& version, char* out, std::size_t* count) {
  Result read = library_->ReadVersionData(*version.entry, [&](const char* bytes, s32 got) {
    std::memcpy(out + *count, bytes, static_cast<std::size_t>(got));
    *count += static_cast<std::size_t>(got);
  });
  int error = Summed(id, version, read);
  // The bytes are already in the buffer when the checksum result comes, so the count goes back to
  // 0 and damaged data are not handed over.
  if (error != 0) *count = 0;
  return error;
}

int LibraryTree::Summed(NodeId id, const VersionInfo& version, Result summed) {
  // Another failure, such as a locked file, says nothing about the data; it is returned without
  // being remembered, and the next read tries again.
  if (summed != Result::kOk && summed != Result::kDamagedData) return ErrorFor(summed);
  bool sound = summed == Result::kOk;
  // The first verdict stays for the life of the layout, and "added" limits the log to one line for
  // each damaged version.
  auto [known, added] = layout_->sound.emplace(id, sound);
  if (!sound && added) {
    LogLine("version " + std::to_string(version.number) + " of " + version.member +
            " does not match its checksum: the stored data are damaged");
  }
  return sound ? 0 : EIO;
}

int LibraryTree::Read(NodeId file, std::int64_t offset, std::size_t size, char* out,
                      fusefs::ReadBytes* got) {
  std::size_t* count = &got->count;
  *count = 0;
  // A version known to the layout is read at once: its bytes never change. Anything else needs the
  // library as it is now.
  const VersionInfo* known = KnownVersion(file);
  if (known == nullptr) {
    if (int error = Fresh()) return error;
    if (file == layout_->description_id) {
      return CopyOut(layout_->description, offset, size, out, count);
    }
    if (file == layout_->report_id) return CopyOut(ReportText(), offset, size, out, count);
    // Asked again because Fresh may have built a new layout that does have the node. If not, the
    // node is of an earlier load, and ESTALE says so.
    known = KnownVersion(file);
    if (known == nullptr) return ESTALE;
  }
  const VersionInfo& version = *known;
  // A read that covers the version from its start needs no reader kept open. An empty version
  // comes here too when read from offset 0.
  if (offset == 0 && size >= static_cast<std::size_t>(version.length)) {
    return ReadWhole(file, version, out, count);
  }
  return ReadPiece(file, version, offset, size, out, got);
}

// Serves part of a version through a reader that stays open between calls, so reading a large one
// in order opens it once. One reader is held at a time; reads that switch between two versions
// open it anew at each switch.
int LibraryTree::ReadPiece(NodeId id, const VersionInfo& version, std::int64_t offset,
                           std::size_t size, char* out, fusefs::ReadBytes* got) {
  if (reading_ == nullptr || read_node_ != id) {
    // Dropped before the open, so a failure leaves no reader that could be matched with the wrong
    // node.
    reading_.reset();
    ++own_opens_;
    std::unique_ptr<VersionReader> opened;
    Result status = library_->OpenVersionReader(*version.entry, &opened);
    if (status != Result::kOk) return ErrorFor(status);
    reading_ = std::move(opened);
    read_node_ = id;
  }
  auto known = layout_->sound.find(id);
  // The whole version is summed before its first piece goes out, and later pieces use the verdict
  // kept in the layout, which ReadWhole fills as well.
  bool sound = known != layout_->sound.end()
                   ? known->second
                   : Summed(id, version, reading_->Check(kCheckThreads)) == 0;
  if (!sound) return EIO;
  // The reader counts in s32, so a larger request is cut to 2147483647 bytes before the cast.
  auto wanted = static_cast<s32>(std::min<std::size_t>(size, INT32_MAX));
  VersionReader::FileSpan span = reading_->Locate(offset, wanted);
  // Without a descriptor the bytes are copied into the caller's buffer; otherwise only their place
  // in a file is passed on and "out" is left untouched.
  if (span.descriptor < 0) {
    got->count = static_cast<std::size_t>(reading_->ReadPart(offset, out, wanted));
    return 0;
  }
  got->count = static_cast<std::size_t>(span.count);
  got->descriptor = span.descriptor;
  got->position = span.position;
  // Shares ownership of the reader, so it outlives a reset of reading_ by Build or by a read of
  // another version while the caller still uses the span.
  got->keep = reading_;
  return 0;
}
