// Fuzz target: the journal decoder, which reads whatever a crash, a full disk or another program
// left beside a library. The input is read twice: as the bytes of a journal file, and as the
// fields of a journal the encoder writes.
//
// What must hold, whatever the bytes: no crash or overrun; a journal decodes as torn or whole,
// with a length not below 0, offsets not below 0, each region's two sides of one size, and regions
// only with a whole second part. A journal the encoder wrote decodes to exactly what it holds, and
// each shorter cut of it (a crash while it was written) gives no region: a torn second part is
// never mistaken for a whole one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/storage/journal.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void RequireSane(JournalState state, const JournalContent& content) {
  Require(state == JournalState::kTorn || state == JournalState::kWhole);
  if (state != JournalState::kWhole) return;
  Require(content.length_before >= 0);
  Require(content.has_regions || content.regions.empty());
  Require(!content.has_regions || content.regions_begun);
  for (const JournalRegion& region : content.regions) {
    Require(region.offset >= 0);
    Require(region.before.size() == region.after.size());
  }
}

// Takes the input's bytes in order, zeros once it is used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Left() const { return at_ < size_; }
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  std::int64_t NonNegative() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | Next();
    return static_cast<std::int64_t>(value >> 1);
  }
  std::string Text(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>(Next()));
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void RoundTrip(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::int64_t length_before = in.NonNegative();
  const std::string head = in.Text(in.Next() % 32);
  const std::int64_t length_after = in.NonNegative();
  std::vector<JournalRegion> regions;
  while (in.Left() && regions.size() < 8) {
    JournalRegion region;
    region.offset = in.NonNegative();
    std::size_t count = in.Next() % 16;
    region.before = in.Text(count);
    region.after = in.Text(count);
    regions.push_back(region);
  }
  const std::string start = EncodeJournalStart(length_before, head);
  const std::string journal = start + EncodeJournalRegions(start, length_after, regions);

  JournalContent content;
  Require(DecodeJournal(journal, &content) == JournalState::kWhole);
  Require(content.length_before == length_before && content.has_regions &&
          content.length_after == length_after && content.regions.size() == regions.size());
  for (std::size_t i = 0; i < regions.size(); ++i) {
    Require(content.regions[i].offset == regions[i].offset &&
            content.regions[i].before == regions[i].before &&
            content.regions[i].after == regions[i].after);
  }
  for (std::size_t cut = 0; cut < journal.size(); ++cut) {
    JournalContent torn;
    JournalState state = DecodeJournal(journal.substr(0, cut), &torn);
    RequireSane(state, torn);
    Require(!torn.has_regions);
    Require(state == (cut < start.size() ? JournalState::kTorn : JournalState::kWhole));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  JournalContent content;
  RequireSane(DecodeJournal(bytes, &content), content);
  RoundTrip(data, size);
  return 0;
}
