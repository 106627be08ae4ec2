// A read-only file system served through FUSE: the program answers lookups, attributes, listings
// and reads of numbered nodes (ReadOnlyTree); Serve() mounts it read-only and passes the kernel's
// requests to it, one at a time, until the folder is unmounted. Nothing here knows what the tree
// holds. The tree is called by one thread at a time: the one serving requests, or the one
// watching its sources.
//
// The mount is read-only ("ro"): the kernel refuses every write, creation, removal and change of
// mode with EROFS before it reaches the tree. Only the user who mounted it may enter it; files show
// mode 0444, folders 0555, owned by that user.
//
// A node's bytes never change: the kernel keeps a file's bytes cached from one open to the next,
// and, where it can, opens files without asking. A file whose content changes must come back under
// another node.
//
// Names the kernel may keep (name_seconds above 0) are remembered. Whenever the tree's Edition()
// moves on, each folder holding one is listed again, and each name that is gone from it, or that
// leads to another node, is dropped from the kernel's cache: a name may be kept for long, and a
// change still shows as soon as the tree sees it. So that the tree sees a change nobody asks about,
// the mount watches the folders of its Sources(): a change to a file there whose name starts with
// a source's name, or half a second without one (a network file system tells of no change), has the
// tree Refresh().
//
// Listings: where the watch is told of every change (inotify, and no network file system), the
// kernel opens folders without asking and keeps each listing it read. The watcher drops them all
// as soon as another program opens a source (it may be about to change it) and again when it
// changes; a listing read from then until the tree has looked at the change, and sees none
// Changing() any more, is not kept. So a change shows in the next listing even when it is made
// the moment before. Elsewhere, each opening of a folder
// asks the tree, which looks at its sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace fusefs {

using NodeId = std::uint64_t;
constexpr NodeId kRootNode = 1;

struct Node {
  NodeId id = 0;
  bool folder = false;
  std::int64_t size = 0;
  std::time_t modified = 0;
  std::time_t changed = 0;
  // How long the kernel may keep the node's attributes, and the name that led to it, without
  // asking again. 0: it asks every time.
  double attribute_seconds = 0;
  double name_seconds = 0;
  // The name leads to this node for as long as the mount stands: it is not checked again.
  bool lasting = false;
};

struct FolderEntry {
  std::string name;
  Node node;
};

// What a read hands over: count bytes in the buffer given, or, where descriptor is not -1, count
// bytes of that open file from position on, which the mount passes to the kernel without copying
// them through the program (splice); keep holds the descriptor open until they are passed.
struct ReadBytes {
  std::size_t count = 0;
  int descriptor = -1;
  std::int64_t position = 0;
  std::shared_ptr<const void> keep;
};

// What the mount serves. Every answer is 0 or an errno value (ENOENT, EIO, ...), which the caller
// of the system call sees.
class ReadOnlyTree {
 public:
  virtual ~ReadOnlyTree() = default;
  virtual int Lookup(NodeId folder, const std::string& name, Node* out) = 0;
  virtual int Attributes(NodeId id, Node* out) = 0;
  // The folder's entries, without "." and "..".
  virtual int List(NodeId folder, std::vector<FolderEntry>* out) = 0;
  // Up to size bytes of the file from offset on, into out or where *got tells (0 at the end).
  virtual int Read(NodeId file, std::int64_t offset, std::size_t size, char* out,
                   ReadBytes* got) = 0;
  // Looks at what the tree is made of afresh.
  virtual void Refresh() = 0;
  // Whether a change to the sources is under way, as far as the tree saw last.
  virtual bool Changing() const = 0;
  // While held, the tree answers from what it saw last, without looking again.
  virtual void HoldStill(bool hold) = 0;
  // A number that moves on whenever the tree's answers may have changed.
  virtual std::uint64_t Edition() const = 0;
  // The files the tree is made of, by full name.
  virtual std::vector<std::string> Sources() const = 0;
  // How many times the tree has opened its sources itself so far (counted before each opening):
  // the watch takes no such opening for another program's. Called from any thread.
  virtual std::uint64_t OwnOpens() const = 0;
};

struct MountOptions {
  std::string folder;   // the mount point
  std::string source;   // shown as the mount's source (in /proc/mounts, df)
  bool foreground = false;
};

// Mounts tree at options.folder and serves it until the folder is unmounted (fusermount3 -u) or
// the program is told to end (SIGINT, SIGTERM, SIGHUP): 0 then. Without foreground, the program
// detaches once the mount is in place (the caller's process ends with status 0 then, the served
// one goes on). 2 after a message on standard error when the mount cannot be made.
int Serve(const MountOptions& options, ReadOnlyTree& tree);

// One line for the mount's log: standard error while the program has not detached, the system
// log (syslog, as "pomutil") once it has.
void Log(const std::string& line);

}  // namespace fusefs
