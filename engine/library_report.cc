// LIBRARY: the plain-text library report.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/library.h"
#include "engine/storage/replacement_file.h"

namespace {

// Collects the report's text and writes it in large pieces.
class ReportWriter {
 public:
  explicit ReportWriter(FIO* out) : out_(out) {}

  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second formatting of a long line needs its own copy,
    // taken beforehand.
    va_copy(again, args);
    int length = std::vsnprintf(text, sizeof text, format, args);
    // vsnprintf returns the length the whole line needs, without its terminator. A length of 255
    // therefore still fits in text, while 256 means the result was cut and must be formatted
    // again.
    if (length >= static_cast<int>(sizeof text)) {
      // A long library name: format the whole line straight into the pending text.
      std::size_t at = pending_.size();
      // The extra byte is for the terminator vsnprintf writes, and the second resize drops it
      // again. With 10 bytes pending and a line of 300, the string grows to 311 and ends at 310.
      pending_.resize(at + static_cast<std::size_t>(length) + 1);
      std::vsnprintf(pending_.data() + at, static_cast<std::size_t>(length) + 1, format, again);
      pending_.resize(at + static_cast<std::size_t>(length));
    } else if (length > 0) {
      pending_.append(text, static_cast<std::size_t>(length));
    }
    va_end(again);
    va_end(args);
    // The result can be ignored here because a failure stays in ok_ and comes back from the last
    // Flush().
    if (pending_.size() >= kChunk) Flush();
  }
  // Titles bring their own line ends, which keep the two rows of 80 dashes on separate lines.
  // Nothing is flushed here; the next Line() checks the size.
  void Banner(const char* title) {
    pending_.append(80, '-');
    pending_.append(title);
    pending_.append(80, '-');
  }
  bool Flush() {
    // Nothing pending counts as success without a write, and a short write counts as a failure.
    bool ok = pending_.empty() || out_->Write(pending_.data(), static_cast<s32>(pending_.size())) ==
                                      static_cast<s32>(pending_.size());
    // The text is dropped even when the write failed, so no piece is written twice. Once false,
    // ok_ stays false whatever later writes return.
    pending_.clear();
    ok_ = ok_ && ok;
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  static constexpr std::size_t kChunk = 1 << 15;
  FIO* out_;
  std::string pending_;
  bool ok_ = true;
};

void HeaderLines(ReportWriter& w, const char* name, const LibraryHeader& h) {
  w.Line("Library %s \n", name);
  w.Line("Library version............%d.%d \n", h.version_major, h.version_minor);
  w.Line("Active entries.............%d \n", h.active_entries);
  w.Line("Deleted entries............%d \n", h.deleted_entries);
  w.Line("Highest group number.......%d \n", h.highest_group);
  w.Line("Highest class number.......%d \n", h.highest_class);
  w.Line("Maximum group number.......%d \n", h.max_group_number);
  w.Line("Maximum class number.......%d \n", h.max_class_number);
  w.Line("Maximum active count.......%d \n", h.max_active_count);
  w.Line("Maximum groups per module..%d \n", h.max_groups_per_module);
  w.Line("Maximum class's per module.%d \n", h.max_classes_per_module);
  w.Line("\n\n");
}

void VersionBlock(ReportWriter& w, const LIBFILE* v) {
  w.Banner("\nFILE ENTRY\n");
  w.Line("\n%s\n", v->Name());
  w.Line("Version=%i ", v->Version());
  // Going through 32 unsigned bits keeps a value with the top bit set from printing as negative or
  // sign-extended: -1 prints as 4294967295.
  w.Line("Length=%lu ", static_cast<unsigned long>(static_cast<std::uint32_t>(v->Length())));
  w.Line("Offset=%lu ", static_cast<unsigned long>(static_cast<std::uint32_t>(v->Offset())));
  w.Line("Status=%i \n", static_cast<int>(v->header.state));
  w.Line("\nClasses \n");
  for (s32 slot : v->ClassSlots()) w.Line(" %2u ", static_cast<unsigned>(slot));
  w.Line("\n\n");
}

// Groups and classes share this layout; kind only supplies the leading word of each line, as in
// "Group Number........7".
void SetBlock(ReportWriter& w, const LIBSET* s, const char* title, const char* kind) {
  w.Banner(title);
  w.Line("\n%s Number........%u\n", kind, static_cast<unsigned>(s->number));
  w.Line("%s Name..........%s\n", kind, s->name);
  w.Line("%s Description...%s\n\n", kind, s->description);
}

void ModuleBlock(ReportWriter& w, const LIBMODULE* m) {
  w.Banner("\nMODULE ENTRY\n");
  w.Line("\nModule Name...........%s \n", m->Name());
  w.Line("Last version..........%d \n", m->last_version);
  w.Line("Active count..........%d \n", m->active_count);
  w.Line("Deleted count.........%d \n", m->deleted_count);
  w.Line("Group Array Length....%d \n", m->group_count);
  w.Line("\nGroup Numbers\n");
  for (s32 i = 0; i < m->group_count; ++i) w.Line("%3d ", m->GroupSlots()[i]);
  w.Line("\n\n");
}

}  // namespace

// Opens the report before asking for the shared lock, so a path that can't be opened fails without
// touching the lock. The lock is then held while the header and entries are read, until the
// function returns.
Result LIBRARY::List(const char* report_path) {
  // Creating the report truncates its file: never let that file be the library.
  if (report_path == nullptr || IsThisLibrary(report_path)) return Result::kReportNotCreated;
  ReplacementFile out(report_path, "wt");
  if (!out.IsOpen()) return Result::kReportNotCreated;
  Access access(this, LockKind::kShared);
  if (access.status() != Result::kOk) {
    out.Commit();  // the empty report stays
    return access.status();
  }

  ReportWriter w(out.File());
  HeaderLines(w, Name(), header_);
  // Deleted entries are listed like active ones, in file order, one pass per kind.
  for (LIBENTRY* e : index_.OfType(kTypeFile)) VersionBlock(w, static_cast<LIBFILE*>(e));
  // The casts in these loops are unchecked: the type passed to OfType() must match the class cast
  // to.
  for (LIBENTRY* e : index_.OfType(kTypeGroup)) {
    SetBlock(w, static_cast<LIBSET*>(e), "\nGROUP ENTRY\n", "Group");
  }
  for (LIBENTRY* e : index_.OfType(kTypeClass)) {
    SetBlock(w, static_cast<LIBSET*>(e), "\nCLASS ENTRY\n", "Class");
  }
  for (LIBENTRY* e : index_.OfType(kTypeModule)) ModuleBlock(w, static_cast<LIBMODULE*>(e));
  ReplacementBatch batch(options_.sync);
  // The order matters: pending text must reach the file before CommitInto(), and Finish() comes
  // after the file has joined the batch. Any earlier failed write makes Flush() false, which stops
  // the commit.
  if (!w.Flush() || !out.CommitInto(batch) || !batch.Finish()) return Result::kReportNotCreated;
  return Result::kOk;
}
