#include "platform/fuse/read_only_mount.h"

#define FUSE_USE_VERSION 34
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <utility>

namespace fusefs {
namespace {

bool detached = false;
bool opens_in_kernel = false;

ReadOnlyTree& TreeOf(fuse_req_t request) {
  return *static_cast<ReadOnlyTree*>(fuse_req_userdata(request));
}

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

void OnInit(void*, fuse_conn_info* connection) {
  // Listings carry every entry's attributes, so a walk of the tree asks nothing more per name.
  connection->want &= ~static_cast<unsigned>(FUSE_CAP_READDIRPLUS_AUTO);
  opens_in_kernel = (connection->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
}

void OnLookup(fuse_req_t request, fuse_ino_t folder, const char* name) {
  Node node;
  int error = TreeOf(request).Lookup(folder, name, &node);
  if (error != 0) {
    fuse_reply_err(request, error);
    return;
  }
  fuse_entry_param entry = EntryOf(node);
  fuse_reply_entry(request, &entry);
}

void OnGetAttributes(fuse_req_t request, fuse_ino_t id, fuse_file_info*) {
  Node node;
  int error = TreeOf(request).Attributes(id, &node);
  if (error != 0) {
    fuse_reply_err(request, error);
    return;
  }
  struct stat attributes = StatOf(node);
  fuse_reply_attr(request, &attributes, node.attribute_seconds);
}

// A folder's listing, taken once when it is opened, so that reading it in pieces sees one state.
struct OpenFolder {
  NodeId id;
  std::vector<FolderEntry> entries;
};

// The names and nodes each folder listed when it was last opened. The kernel keeps a folder's
// listing cached while the folder shows the same again; otherwise it reads it afresh.
std::unordered_map<NodeId, std::vector<std::pair<std::string, NodeId>>> last_listings;

bool SameAsLastListing(NodeId folder, const std::vector<FolderEntry>& entries) {
  std::vector<std::pair<std::string, NodeId>> names;
  names.reserve(entries.size());
  for (const FolderEntry& entry : entries) names.emplace_back(entry.name, entry.node.id);
  auto [last, added] = last_listings.try_emplace(folder);
  bool same = !added && last->second == names;
  last->second = std::move(names);
  return same;
}

void OnOpenFolder(fuse_req_t request, fuse_ino_t id, fuse_file_info* info) {
  auto folder = std::make_unique<OpenFolder>();
  folder->id = id;
  int error = TreeOf(request).List(id, &folder->entries);
  if (error != 0) {
    fuse_reply_err(request, error);
    return;
  }
  info->cache_readdir = 1;
  info->keep_cache = SameAsLastListing(id, folder->entries) ? 1 : 0;
  // "." and ".." carry no attributes: the kernel knows them already.
  folder->entries.insert(folder->entries.begin(), {{".", Node{}}, {"..", Node{}}});
  info->fh = reinterpret_cast<std::uint64_t>(folder.release());
  fuse_reply_open(request, info);
}

void ReplyListing(fuse_req_t request, std::size_t size, off_t offset, fuse_file_info* info,
                  bool plus) {
  const OpenFolder& folder = *reinterpret_cast<OpenFolder*>(info->fh);
  const std::vector<FolderEntry>& entries = folder.entries;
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
      if (dot) {
        // No node: the kernel looks nothing up for it. A number of 0 would hide it.
        param.attr.st_mode = S_IFDIR;
        param.attr.st_ino = folder.id;
      }
      needed = fuse_add_direntry_plus(request, at, room, entry.name.c_str(), &param, next);
    } else {
      struct stat attributes = StatOf(entry.node);
      if (dot) attributes.st_ino = folder.id;
      needed = fuse_add_direntry(request, at, room, entry.name.c_str(), &attributes, next);
    }
    if (needed > room) break;
    used += needed;
  }
  fuse_reply_buf(request, buffer.data(), used);
}

void OnReadFolder(fuse_req_t request, fuse_ino_t, std::size_t size, off_t offset,
                  fuse_file_info* info) {
  ReplyListing(request, size, offset, info, false);
}

void OnReadFolderPlus(fuse_req_t request, fuse_ino_t, std::size_t size, off_t offset,
                      fuse_file_info* info) {
  ReplyListing(request, size, offset, info, true);
}

void OnReleaseFolder(fuse_req_t request, fuse_ino_t, fuse_file_info* info) {
  delete reinterpret_cast<OpenFolder*>(info->fh);
  fuse_reply_err(request, 0);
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
  int error = TreeOf(request).Attributes(id, &node);
  if (error == 0 && node.folder) error = EISDIR;
  if (error != 0) {
    fuse_reply_err(request, error);
    return;
  }
  info->keep_cache = 1;
  fuse_reply_open(request, info);
}

void OnRead(fuse_req_t request, fuse_ino_t id, std::size_t size, off_t offset, fuse_file_info*) {
  // Requests are served one at a time, so one buffer serves them all.
  static std::vector<char> buffer;
  if (buffer.size() < size) buffer.resize(size);
  std::size_t count = 0;
  int error = TreeOf(request).Read(id, offset, size, buffer.data(), &count);
  if (error != 0) {
    fuse_reply_err(request, error);
    return;
  }
  fuse_reply_buf(request, buffer.data(), count);
}

fuse_lowlevel_ops Operations() {
  fuse_lowlevel_ops ops{};
  ops.init = OnInit;
  ops.lookup = OnLookup;
  ops.getattr = OnGetAttributes;
  ops.opendir = OnOpenFolder;
  ops.readdir = OnReadFolder;
  ops.readdirplus = OnReadFolderPlus;
  ops.releasedir = OnReleaseFolder;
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

}  // namespace

void Log(const std::string& line) {
  if (detached) {
    syslog(LOG_ERR, "%s", line.c_str());
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

int Serve(const MountOptions& options, ReadOnlyTree& tree) {
  std::string mount_options =
      "ro,subtype=pomutil,fsname=" + OptionValue(options.source);
  const char* argv[] = {"pomutil", "-o", mount_options.c_str()};
  fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
  fuse_lowlevel_ops ops = Operations();
  fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &tree);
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
    status = fuse_session_loop(session) < 0 ? 2 : 0;
    fuse_session_unmount(session);
  }
  fuse_remove_signal_handlers(session);
  fuse_session_destroy(session);
  return status;
}

}  // namespace fusefs
