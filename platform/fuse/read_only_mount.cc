#include "platform/fuse/read_only_mount.h"

#define FUSE_USE_VERSION 34
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace fusefs {
namespace {

bool detached = false;
bool opens_in_kernel = false;

// A folder's names and the nodes they led to, as a listing handed them to the kernel.
using ListedNames = std::vector<std::pair<std::string, NodeId>>;

// A folder's listing, taken when a read of it starts, so that reading it in pieces sees one state.
struct Listing {
  std::uint64_t edition = 0;         // the tree's, when it was listed
  std::vector<FolderEntry> entries;  // "." and ".." first
};

// What the serving thread and the watching one share; every field under mutex, but those under
// listed_mutex and those set before the first request.
struct Shared {
  explicit Shared(ReadOnlyTree& served) : tree(served) {}
  ReadOnlyTree& tree;
  std::mutex mutex;
  // Names the kernel may keep, by folder, with the node each led to when it was answered.
  std::unordered_map<NodeId, std::map<std::string, NodeId>> kept_names;
  // Folders whose attributes the kernel may keep, as they were answered.
  std::unordered_map<NodeId, Node> kept_folders;
  // The tree's edition the kept names were last checked against.
  std::uint64_t checked_edition = 0;
  // Wakes the watching thread: the tree's edition moved on, or the mount ends.
  int wake = -1;
  // Whether the watcher is told at once of every change to the sources (inotify, on a file system
  // whose changes are all made here); only then does the kernel open folders itself.
  bool changes_told = false;
  // The kernel opens folders without asking, and keeps their listings until it is told otherwise.
  bool folders_in_kernel = false;
  // Listings being read in pieces, by folder.
  std::unordered_map<NodeId, Listing> reading;
  fuse_session* session = nullptr;
  // The listings the kernel may keep, by folder, as they were handed to it, and whether a change
  // may be under way (from the first news of one until the watcher has looked after it): a
  // listing read meanwhile may show the library as it was, so the kernel keeps none. Under
  // listed_mutex, held for no call to the tree that may wait for the library: the watcher drops
  // them at the first sign of a change even while a request waits for it.
  std::mutex listed_mutex;
  std::unordered_map<NodeId, ListedNames> listed;
  bool unsettled = false;
};

void Wake(const Shared& shared) {
  std::uint64_t one = 1;
  if (write(shared.wake, &one, sizeof one) < 0) {
    // The counter is full: the watcher has been woken already.
  }
}

// The names and nodes of a listing, without "." and "..".
ListedNames NamesOf(const std::vector<FolderEntry>& entries) {
  ListedNames names;
  names.reserve(entries.size());
  for (const FolderEntry& entry : entries) {
    if (entry.node.id != 0) names.emplace_back(entry.name, entry.node.id);
  }
  return names;
}

// One call to the tree from a request, under the lock; when the call moved the tree's edition on,
// the watching thread is woken to drop the names that changed.
class TreeCall {
 public:
  explicit TreeCall(fuse_req_t request)
      : shared_(*static_cast<Shared*>(fuse_req_userdata(request))), lock_(shared_.mutex) {}
  ~TreeCall() {
    if (shared_.tree.Edition() != shared_.checked_edition) Wake(shared_);
  }
  TreeCall(const TreeCall&) = delete;
  TreeCall& operator=(const TreeCall&) = delete;

  ReadOnlyTree& tree() { return shared_.tree; }
  Shared& shared() { return shared_; }
  // Notes a name and node handed to the kernel, if it may keep them.
  void Handed(NodeId folder, const std::string& name, const Node& node) {
    if (node.name_seconds > 0 && !node.lasting) shared_.kept_names[folder][name] = node.id;
    Handed(node);
  }
  // Notes a node's attributes handed to the kernel: a folder's may change.
  void Handed(const Node& node) {
    if (node.folder && node.attribute_seconds > 0) shared_.kept_folders[node.id] = node;
  }
  // A folder's listing, current or not, was handed to the kernel in full: it is noted as one the
  // kernel keeps, or, when it may not show the tree as it is, dropped from the kernel's cache at
  // once (the kernel has every piece of it by now, and this request keeps it from reading on).
  void Listed(NodeId folder, const std::vector<FolderEntry>& entries, bool current) {
    {
      std::lock_guard<std::mutex> lock(shared_.listed_mutex);
      if (current && !shared_.unsettled) {
        shared_.listed[folder] = NamesOf(entries);
        return;
      }
      shared_.listed.erase(folder);
    }
    fuse_lowlevel_notify_inval_inode(shared_.session, folder, 0, 0);
  }
  // Whether the kernel keeps the folder's listing as it is now; when it does not, it is forgotten.
  bool StillListed(NodeId folder, const std::vector<FolderEntry>& entries) {
    std::lock_guard<std::mutex> lock(shared_.listed_mutex);
    auto found = shared_.listed.find(folder);
    if (found == shared_.listed.end()) return false;
    if (found->second == NamesOf(entries)) return true;
    shared_.listed.erase(found);
    return false;
  }

 private:
  Shared& shared_;
  std::lock_guard<std::mutex> lock_;
};

struct stat StatOf(const Node& node) {
  struct stat out {};
  out.st_ino = node.id;
  out.st_mode = node.folder ? (S_IFDIR | 0555) : (S_IFREG | 0444);
  out.st_nlink = node.folder ? 2 : 1;
  static const uid_t owner = getuid();
  static const gid_t group = getgid();
  out.st_uid = owner;
  out.st_gid = group;
  out.st_size = node.size;
  out.st_blksize = 4096;
  out.st_blocks = (node.size + 511) / 512;
  out.st_atime = node.modified;
  out.st_mtime = node.modified;
  out.st_ctime = node.changed;
  return out;
}

fuse_entry_param EntryOf(const Node& node) {
  fuse_entry_param entry{};
  entry.ino = node.id;
  entry.attr = StatOf(node);
  entry.attr_timeout = node.attribute_seconds;
  entry.entry_timeout = node.name_seconds;
  return entry;
}

void OnInit(void* data, fuse_conn_info* connection) {
  // Listings carry every entry's attributes, so a walk of the tree asks nothing more per name.
  connection->want &= ~static_cast<unsigned>(FUSE_CAP_READDIRPLUS_AUTO);
  opens_in_kernel = (connection->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
  // A read served from a file moves its bytes through a pipe, not through the program.
  if ((connection->capable & FUSE_CAP_SPLICE_WRITE) != 0) {
    connection->want |= FUSE_CAP_SPLICE_WRITE;
  }
  auto& shared = *static_cast<Shared*>(data);
  shared.folders_in_kernel =
      shared.changes_told && (connection->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) != 0;
}

void OnLookup(fuse_req_t request, fuse_ino_t folder, const char* name) {
  TreeCall call(request);
  Node node;
  int error = call.tree().Lookup(folder, name, &node);
  if (error != 0) {
    fuse_reply_err(request, error);
    return;
  }
  call.Handed(folder, name, node);
  fuse_entry_param entry = EntryOf(node);
  fuse_reply_entry(request, &entry);
}

void OnGetAttributes(fuse_req_t request, fuse_ino_t id, fuse_file_info*) {
  TreeCall call(request);
  Node node;
  int error = call.tree().Attributes(id, &node);
  if (error != 0) {
    fuse_reply_err(request, error);
    return;
  }
  call.Handed(node);
  struct stat attributes = StatOf(node);
  fuse_reply_attr(request, &attributes, node.attribute_seconds);
}

// Opening a folder looks at the tree; the kernel keeps the listing it holds while the folder
// shows the same again. Where the watcher is told of every change, ENOSYS has the kernel open
// folders without asking (no more opens and releases are sent): it keeps every listing until the
// watcher drops it.
void OnOpenFolder(fuse_req_t request, fuse_ino_t id, fuse_file_info* info) {
  TreeCall call(request);
  if (call.shared().folders_in_kernel) {
    fuse_reply_err(request, ENOSYS);
    return;
  }
  std::vector<FolderEntry> entries;
  if (int error = call.tree().List(id, &entries)) {
    fuse_reply_err(request, error);
    return;
  }
  info->cache_readdir = 1;
  info->keep_cache = call.StillListed(id, entries) ? 1 : 0;
  fuse_reply_open(request, info);
}

// The listing that a read of the folder from offset on is served from: the one being read, or,
// at the start or when there is none, one taken afresh, which the kernel will keep.
int ListingFor(TreeCall& call, NodeId folder, off_t offset, const Listing** out) {
  std::unordered_map<NodeId, Listing>& reading = call.shared().reading;
  auto found = reading.find(folder);
  if (offset == 0 || found == reading.end()) {
    Listing fresh;
    if (int error = call.tree().List(folder, &fresh.entries)) return error;
    fresh.edition = call.tree().Edition();
    // "." and ".." carry no attributes: the kernel knows them already.
    fresh.entries.insert(fresh.entries.begin(), {{".", Node{}}, {"..", Node{}}});
    found = reading.insert_or_assign(folder, std::move(fresh)).first;
  }
  *out = &found->second;
  return 0;
}

void ReplyListing(fuse_req_t request, NodeId id, std::size_t size, off_t offset, bool plus) {
  TreeCall call(request);
  const Listing* folder = nullptr;
  if (int error = ListingFor(call, id, offset, &folder)) {
    fuse_reply_err(request, error);
    return;
  }
  const std::vector<FolderEntry>& entries = folder->entries;
  // Names listed before the tree last changed may be gone already: the kernel keeps none of them.
  bool current = folder->edition == call.tree().Edition();
  std::vector<char> buffer(size);
  std::size_t used = 0;
  for (std::size_t i = static_cast<std::size_t>(offset); i < entries.size(); ++i) {
    const FolderEntry& entry = entries[i];
    char* at = buffer.data() + used;
    std::size_t room = size - used;
    auto next = static_cast<off_t>(i + 1);
    std::size_t needed;
    bool dot = entry.node.id == 0;
    if (plus) {
      fuse_entry_param param = dot ? fuse_entry_param{} : EntryOf(entry.node);
      if (!current) param.entry_timeout = 0;
      if (dot) {
        // No node: the kernel looks nothing up for it. A number of 0 would hide it.
        param.attr.st_mode = S_IFDIR;
        param.attr.st_ino = id;
      }
      needed = fuse_add_direntry_plus(request, at, room, entry.name.c_str(), &param, next);
    } else {
      struct stat attributes = StatOf(entry.node);
      if (dot) attributes.st_ino = id;
      needed = fuse_add_direntry(request, at, room, entry.name.c_str(), &attributes, next);
    }
    if (needed > room) break;
    used += needed;
    if (plus && !dot && current) call.Handed(id, entry.name, entry.node);
  }
  // Asked for what lies past the end: the reading is done.
  if (static_cast<std::size_t>(offset) >= entries.size()) {
    call.Listed(id, entries, current);
    call.shared().reading.erase(id);
  }
  fuse_reply_buf(request, buffer.data(), used);
}

void OnReadFolder(fuse_req_t request, fuse_ino_t id, std::size_t size, off_t offset,
                  fuse_file_info*) {
  ReplyListing(request, id, size, offset, false);
}

void OnReadFolderPlus(fuse_req_t request, fuse_ino_t id, std::size_t size, off_t offset,
                      fuse_file_info*) {
  ReplyListing(request, id, size, offset, true);
}

void OnOpen(fuse_req_t request, fuse_ino_t id, fuse_file_info* info) {
  if ((info->flags & O_ACCMODE) != O_RDONLY) {
    fuse_reply_err(request, EROFS);
    return;
  }
  // ENOSYS tells a kernel that can that every open succeeds and keeps the cache: no more opens
  // and releases are sent.
  if (opens_in_kernel) {
    fuse_reply_err(request, ENOSYS);
    return;
  }
  Node node;
  int error = TreeCall(request).tree().Attributes(id, &node);
  if (error == 0 && node.folder) error = EISDIR;
  if (error != 0) {
    fuse_reply_err(request, error);
    return;
  }
  info->keep_cache = 1;
  fuse_reply_open(request, info);
}

// Bytes that lie in an open file go to the kernel through a pipe (libfuse splices them where the
// kernel lets it, and copies them otherwise); a failure to read them is answered as an error.
void ReplyFromFile(fuse_req_t request, const ReadBytes& got) {
  fuse_bufvec data = FUSE_BUFVEC_INIT(got.count);
  data.buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
  data.buf[0].fd = got.descriptor;
  data.buf[0].pos = static_cast<off_t>(got.position);
  fuse_reply_data(request, &data, static_cast<fuse_buf_copy_flags>(0));
}

void OnRead(fuse_req_t request, fuse_ino_t id, std::size_t size, off_t offset, fuse_file_info*) {
  // Requests are served one at a time, so one buffer serves them all.
  static std::vector<char> buffer;
  if (buffer.size() < size) buffer.resize(size);
  ReadBytes got;
  int error = TreeCall(request).tree().Read(id, offset, size, buffer.data(), &got);
  if (error != 0) {
    fuse_reply_err(request, error);
  } else if (got.descriptor >= 0) {
    ReplyFromFile(request, got);
  } else {
    fuse_reply_buf(request, buffer.data(), got.count);
  }
}

fuse_lowlevel_ops Operations() {
  fuse_lowlevel_ops ops{};
  ops.init = OnInit;
  ops.lookup = OnLookup;
  ops.getattr = OnGetAttributes;
  ops.opendir = OnOpenFolder;
  ops.readdir = OnReadFolder;
  ops.readdirplus = OnReadFolderPlus;
  ops.open = OnOpen;
  ops.read = OnRead;
  return ops;
}

// An option value as libfuse's option parser reads it: commas and backslashes escaped.
std::string OptionValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ',' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// How long the watching thread waits for news of a change before it has the tree look anyway.
constexpr int kQuietMilliseconds = 500;

// File systems whose files other machines may change, unseen by inotify here.
bool SharedOverNetwork(const std::string& folder) {
  struct statfs status {};
  if (statfs(folder.c_str(), &status) != 0) return true;
  switch (static_cast<std::uint32_t>(status.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE (sshfs, for one)
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9P
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
    case 0x7461636F:  // OCFS2
    case 0x01161970:  // GFS2
    case 0x47504653:  // GPFS
    case 0x0BD00BD0:  // Lustre
      return true;
    default:
      return false;
  }
}

// What happened to files in the folders of the tree's sources, through inotify: a file whose name
// starts with a source's (the source, or a file beside it, such as its journal) was opened, or was
// changed. Without inotify (no watch could be had), nothing is told and the tree is looked at
// each kQuietMilliseconds only.
class SourceWatch {
 public:
  struct News {
    bool opened = false;   // a writer may be about to change it
    bool changed = false;  // or events were lost
  };

  // A source reached through symbolic links is watched under its own name as well: the changes
  // to a file (and its journal beside it) are told in its own folder.
  explicit SourceWatch(const std::vector<std::string>& sources)
      : descriptor_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    told_ = descriptor_ >= 0;
    for (const std::string& source : sources) {
      std::error_code error;
      std::filesystem::path own = std::filesystem::weakly_canonical(source, error);
      Watch(source);
      if (!error && own != std::filesystem::path(source)) Watch(own);
    }
  }
  ~SourceWatch() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  SourceWatch(const SourceWatch&) = delete;
  SourceWatch& operator=(const SourceWatch&) = delete;

  int descriptor() const { return descriptor_; }
  // Whether every change to the sources is told of at once.
  bool Told() const { return told_; }

  // Reads the events waiting; own_opens: how many times the tree opened its sources itself.
  News Read(std::uint64_t own_opens) {
    alignas(inotify_event) char buffer[16384];
    News news;
    ssize_t got;
    while ((got = read(descriptor_, buffer, sizeof buffer)) > 0) {
      for (const char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        bool lost = (event->mask & IN_Q_OVERFLOW) != 0;
        bool concerns = lost || Concerns(event);
        if (concerns && (event->mask & IN_OPEN) != 0 && !Own(event, own_opens)) news.opened = true;
        if (concerns && (event->mask & kChanges) != 0) news.changed = true;
        if (lost) news.opened = news.changed = true;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return news;
  }

 private:
  static constexpr std::uint32_t kChanges =
      IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

  void Watch(const std::filesystem::path& path) {
    names_.push_back(path.filename().string());
    std::string folder = path.parent_path().string();
    told_ = told_ && inotify_add_watch(descriptor_, folder.c_str(), kChanges | IN_OPEN) >= 0 &&
            !SharedOverNetwork(folder);
  }

  // Whether an opening of a source itself is one the tree made: each of those is taken for one.
  bool Own(const inotify_event* event, std::uint64_t own_opens) {
    if (own_seen_ >= own_opens) return false;
    if (std::find(names_.begin(), names_.end(), event->name) == names_.end()) return false;
    ++own_seen_;
    return true;
  }

  bool Concerns(const inotify_event* event) const {
    if (event->len == 0) return false;
    std::string name(event->name);
    for (const std::string& source : names_) {
      if (name.compare(0, source.size(), source) == 0) return true;
    }
    return false;
  }

  int descriptor_;
  bool told_ = false;
  std::vector<std::string> names_;
  std::uint64_t own_seen_ = 0;  // openings by the tree taken for its own
};

using FolderName = std::pair<NodeId, std::string>;

// What the kernel keeps that a change made wrong: names gone or leading elsewhere, folders
// whose attributes are others now, and folders whose listings are.
struct Changed {
  std::vector<FolderName> names;
  std::vector<NodeId> folders;
  std::vector<NodeId> listings;
};

bool SameAttributes(const Node& a, const Node& b) {
  return a.folder == b.folder && a.size == b.size && a.modified == b.modified &&
         a.changed == b.changed;
}

void CollectChangedFolders(Shared& shared, Changed* changed) {
  for (auto kept = shared.kept_folders.begin(); kept != shared.kept_folders.end();) {
    Node now;
    if (shared.tree.Attributes(kept->first, &now) == 0 && SameAttributes(now, kept->second)) {
      ++kept;
      continue;
    }
    changed->folders.push_back(kept->first);
    kept = shared.kept_folders.erase(kept);
  }
}

void CollectChangedNames(Shared& shared, Changed* changed) {
  for (auto folder = shared.kept_names.begin(); folder != shared.kept_names.end();) {
    std::vector<FolderEntry> entries;
    std::unordered_map<std::string, NodeId> now;
    if (shared.tree.List(folder->first, &entries) == 0) {
      for (const FolderEntry& entry : entries) now.emplace(entry.name, entry.node.id);
    }
    std::map<std::string, NodeId>& names = folder->second;
    for (auto name = names.begin(); name != names.end();) {
      auto found = now.find(name->first);
      if (found != now.end() && found->second == name->second) {
        ++name;
        continue;
      }
      changed->names.emplace_back(folder->first, name->first);
      name = names.erase(name);
    }
    folder = names.empty() ? shared.kept_names.erase(folder) : std::next(folder);
  }
}

// The tree holds still: listing a folder does not wait for the library.
void CollectChangedListings(Shared& shared, Changed* changed) {
  std::lock_guard<std::mutex> lock(shared.listed_mutex);
  for (auto folder = shared.listed.begin(); folder != shared.listed.end();) {
    std::vector<FolderEntry> entries;
    if (shared.tree.List(folder->first, &entries) == 0 && NamesOf(entries) == folder->second) {
      ++folder;
      continue;
    }
    changed->listings.push_back(folder->first);
    folder = shared.listed.erase(folder);
  }
}

void Unsettle(Shared& shared, bool unsettled) {
  std::lock_guard<std::mutex> lock(shared.listed_mutex);
  shared.unsettled = unsettled;
}

// Drops from the kernel's cache every listing it keeps, at once: the kernel asks for each again,
// and the request waits for a change under way to end. So a change shows in a listing as soon as
// it is made, where the watcher had no time yet to find what it changed.
void DropListings(fuse_session* session, Shared& shared) {
  std::unordered_map<NodeId, ListedNames> listed;
  {
    std::lock_guard<std::mutex> lock(shared.listed_mutex);
    listed.swap(shared.listed);
  }
  for (const auto& folder : listed) fuse_lowlevel_notify_inval_inode(session, folder.first, 0, 0);
}

// Finds what the kernel keeps that the tree no longer answers so, when the tree's edition moved
// on, forgets it and adds it to changed; under the lock. The tree holds still meanwhile, so that
// everything is checked against one edition, without a look for each. The kernel is told once the
// lock is let go: telling it waits for requests in flight in the same folder, and they need the
// lock.
void CollectChanged(Shared& shared, Changed* changed) {
  if (shared.checked_edition == shared.tree.Edition()) return;
  shared.checked_edition = shared.tree.Edition();
  shared.tree.HoldStill(true);
  CollectChangedFolders(shared, changed);
  CollectChangedNames(shared, changed);
  CollectChangedListings(shared, changed);
  shared.tree.HoldStill(false);
}

// The watching thread: drops the kernel's listings when a source is opened (a writer may be
// about to change it), has the tree look again when a source changes (or when none was told of
// for a while), and drops from the kernel's cache what changed, until ending is set.
void WatchSources(fuse_session* session, Shared& shared, SourceWatch& watch,
                  const std::atomic<bool>& ending) {
  pollfd waiting[2] = {{shared.wake, POLLIN, 0}, {watch.descriptor(), POLLIN, 0}};
  while (!ending) {
    int ready = poll(waiting, 2, kQuietMilliseconds);
    if (ready < 0) continue;  // a signal
    if ((waiting[0].revents & POLLIN) != 0) {
      std::uint64_t count;
      if (read(shared.wake, &count, sizeof count) < 0) continue;
    }
    if (ending) break;
    SourceWatch::News news;
    if ((waiting[1].revents & POLLIN) != 0) news = watch.Read(shared.tree.OwnOpens());
    if (news.changed) Unsettle(shared, true);
    if (news.opened || news.changed) DropListings(session, shared);
    Changed changed;
    bool settled = false;
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      if (ready == 0 || news.changed) shared.tree.Refresh();
      CollectChanged(shared, &changed);
      settled = !shared.tree.Changing();
    }
    for (NodeId folder : changed.listings) fuse_lowlevel_notify_inval_inode(session, folder, 0, 0);
    for (NodeId folder : changed.folders) {
      fuse_lowlevel_notify_inval_inode(session, folder, -1, 0);  // its attributes only
    }
    for (const auto& [folder, name] : changed.names) {
      fuse_lowlevel_notify_inval_entry(session, folder, name.data(), name.size());
    }
    if (settled) Unsettle(shared, false);
  }
}

// Serves the session's requests until it ends, with the watching thread beside. The watch is
// made before the first request (the kernel's first tells what it can), so that the mount knows
// whether it is told of every change.
int ServeWatched(fuse_session* session, Shared& shared) {
  SourceWatch watch(shared.tree.Sources());
  shared.changes_told = watch.Told();
  std::atomic<bool> ending = false;
  // The signals that end the serving loop go to the serving thread. Others reach the watcher: a
  // look that waits for a writer's lock is ended by a timer's signal to the thread that waits.
  sigset_t ends, before;
  sigemptyset(&ends);
  for (int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&ends, signal);
  pthread_sigmask(SIG_BLOCK, &ends, &before);
  std::thread watcher(WatchSources, session, std::ref(shared), std::ref(watch), std::cref(ending));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  int status = fuse_session_loop(session) < 0 ? 2 : 0;
  ending = true;
  Wake(shared);
  watcher.join();
  return status;
}

}  // namespace

void Log(const std::string& line) {
  if (detached) {
    syslog(LOG_ERR, "%s", line.c_str());
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

int Serve(const MountOptions& options, ReadOnlyTree& tree) {
  std::string mount_options = "ro,subtype=pomutil,fsname=" + OptionValue(options.source);
  const char* argv[] = {"pomutil", "-o", mount_options.c_str()};
  fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
  fuse_lowlevel_ops ops = Operations();
  Shared shared(tree);
  fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &shared);
  shared.session = session;
  fuse_opt_free_args(&args);  // parsing them may have copied them
  if (session == nullptr) return 2;
  if (fuse_set_signal_handlers(session) != 0) {
    fuse_session_destroy(session);
    return 2;
  }
  int status = 2;
  if (fuse_session_mount(session, options.folder.c_str()) == 0) {
    if (!options.foreground) openlog("pomutil", LOG_PID, LOG_USER);
    fuse_daemonize(options.foreground ? 1 : 0);
    detached = !options.foreground;
    // Made once the program has detached: its threads would not follow it.
    shared.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    status = shared.wake < 0 ? 2 : ServeWatched(session, shared);
    if (shared.wake >= 0) close(shared.wake);
    fuse_session_unmount(session);
  }
  fuse_remove_signal_handlers(session);
  fuse_session_destroy(session);
  return status;
}

}  // namespace fusefs
