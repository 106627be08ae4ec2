#include "engine/record/record_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::int64_t kSumChunk = 1 << 16;

// Every record's fields behind its entry header, in file order: the one place that states them.
// Codec reads or writes each field; Fields is RecordFields, const when writing.
template <class Codec, class Fields>
bool TransferFields(Codec& codec, Fields& f) {
  switch (f.header.type) {
    case kTypeFile:
      return codec.Body(f) && codec.Data(f);
    case kTypeData:
      return codec.String(f.name) && codec.String(f.text) && codec.TextChecksum(f);
    case kTypeGroup:
    case kTypeClass:
      return codec.String(f.name) && codec.String(f.text) && codec.S32(f.number) &&
             codec.TextChecksum(f);
    case kTypeModule:
      return codec.String(f.name) && codec.S32(f.last_version) && codec.S32(f.active_count) &&
             codec.S32(f.deleted_count) && codec.Slots(f.group_slots) && codec.Slots(f.class_slots);
    default:
      return codec.Unknown();
  }
}

// Reads fields through a RecordReader, telling a record cut short by the end of the file from one
// whose fields are wrong.
class FieldReader {
 public:
  FieldReader(RecordReader& in, Strictness strictness)
      : in_(in), strict_(strictness == Strictness::kStrict) {}

  RecordFault fault() const { return fault_; }

  bool Header(EntryHeader* header) {
    std::int64_t at = in_.position();
    if (!Need(kEntryHeaderSize)) return false;
    const unsigned char* bytes = in_.View(kEntryHeaderSize);  // type 0, state 2, offset 4, reserved 8
    if (bytes == nullptr) return Fail(RecordFault::kTruncated);
    header->type = GetS16(bytes);
    s16 state = GetS16(bytes + 2);
    header->offset = GetS32(bytes + 4);
    header->reserved = GetS32(bytes + 8);
    header->state = static_cast<EntryState>(state);
    if (header->type < kTypeFile || header->type > kTypeModule)
      return Fail(RecordFault::kUnknownType);
    if (!strict_ && !KnownEntryCodes(header->type, state)) return Fail(RecordFault::kBadStatus);
    if (strict_ && header->offset != at) return Fail(RecordFault::kMisplaced);
    return true;
  }

  bool S32(s32& value) { return S32(&value); }
  bool S32(s32* value) { return Need(4) && in_.S32(value); }

  bool String(std::string& text) {
    if (fault_ != RecordFault::kNone) return false;
    // No NUL within the first 80 bytes: overlong, when the file holds them; else cut short.
    bool overlong = in_.remaining() > kMaxVariableString;
    char buffer[kMaxStringBuffer];
    if (!in_.String(buffer, kMaxVariableString)) {
      return Fail(overlong ? RecordFault::kOverlongString : RecordFault::kTruncated);
    }
    text.assign(buffer);
    return true;
  }

  bool Body(RecordFields& f) {
    if (!Need(kVersionBodySize)) return false;
    const unsigned char* body = in_.View(kVersionBodySize);
    if (body == nullptr) return Fail(RecordFault::kTruncated);
    f.version = VersionBody::Decode(body);
    f.name = f.version.name;
    if (f.version.length < 0) return Fail(RecordFault::kBadLength);
    return true;
  }

  // A version's data and their checksum: skipped when strict, else summed and read.
  bool Data(RecordFields& f) {
    f.has_checksum = true;
    if (strict_) return Skip(std::int64_t{f.version.length} + 4);
    f.computed_checksum = 0;
    return Sum(f.version.length, &f.computed_checksum) && S32(&f.stored_checksum);
  }

  bool TextChecksum(RecordFields& f) {
    f.has_checksum = true;
    if (strict_) return Skip(4);
    f.computed_checksum = SignedByteSum(f.text.data(), static_cast<long>(f.text.size()));
    return S32(&f.stored_checksum);
  }

  bool Slots(std::vector<s32>& slots) {
    s32 count = 0;
    if (!S32(&count)) return false;
    if (count < 0) return Fail(RecordFault::kBadSlotCount);
    if (strict_ && count > kMaxSlotsPerRecord) return Fail(RecordFault::kTooManySlots);
    if (!Need(std::int64_t{count} * 4)) return false;
    const unsigned char* at = in_.View(std::int64_t{count} * 4);
    if (at == nullptr) return Fail(RecordFault::kTruncated);
    // Sized, then filled at once: a list read into again for a record of as many slots (every
    // member record of a library, as a rule) keeps its room and is not zeroed first. The file's
    // slots are little-endian, as a slot is in memory here, so they are copied as they stand.
    slots.resize(static_cast<std::size_t>(count));
    if constexpr (std::endian::native == std::endian::little) {
      if (!slots.empty()) std::memcpy(slots.data(), at, slots.size() * sizeof(s32));
    } else {
      for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = GetS32(at + 4 * i);
    }
    return true;
  }

  bool Unknown() { return Fail(RecordFault::kUnknownType); }

 private:
  bool Fail(RecordFault fault) {
    if (fault_ == RecordFault::kNone) fault_ = fault;
    return false;
  }
  bool Need(std::int64_t count) {
    if (fault_ != RecordFault::kNone) return false;
    return (in_.ok() && count <= in_.remaining()) || Fail(RecordFault::kTruncated);
  }
  bool Skip(std::int64_t count) {
    return (Need(count) && in_.Skip(count)) || Fail(RecordFault::kTruncated);
  }

  // Reads count data bytes, summing them as the checksum rule does.
  bool Sum(std::int64_t count, s32* sum) {
    if (!Need(count)) return false;
    while (count > 0) {
      std::int64_t chunk = std::min(count, kSumChunk);
      const unsigned char* bytes = in_.View(chunk);
      if (bytes == nullptr) return Fail(RecordFault::kTruncated);
      *sum = SignedByteSum(bytes, static_cast<long>(chunk), *sum);
      count -= chunk;
    }
    return true;
  }

  RecordReader& in_;
  bool strict_;
  RecordFault fault_ = RecordFault::kNone;
};

// Writes fields into a RecordBuilder.
class FieldWriter {
 public:
  explicit FieldWriter(RecordBuilder& out) : out_(out) {}

  bool S32(s32 value) {
    out_.S32(value);
    return true;
  }
  bool String(const std::string& text) {
    out_.String(text.c_str());
    return true;
  }
  bool Body(const RecordFields& f) {
    unsigned char bytes[kVersionBodySize];
    f.version.Encode(bytes);
    out_.Bytes(bytes, sizeof bytes);
    return true;
  }
  bool Data(const RecordFields&) { return true; }  // copied behind the record by its writer
  bool TextChecksum(const RecordFields& f) {
    return S32(SignedByteSum(f.text.data(), static_cast<long>(f.text.size())));
  }
  bool Slots(const std::vector<s32>& slots) {
    S32(static_cast<s32>(slots.size()));
    for (s32 slot : slots) S32(slot);
    return true;
  }
  bool Unknown() { return false; }

 private:
  RecordBuilder& out_;
};

}  // namespace

bool KnownEntryCodes(s16 type, s16 state) {
  return type >= kTypeFile && type <= kTypeModule &&
         (state == static_cast<s16>(EntryState::kActive) ||
          state == static_cast<s16>(EntryState::kDeleted));
}

const char* RecordFaultText(RecordFault fault) {
  switch (fault) {
    case RecordFault::kNone:
      return "sound";
    case RecordFault::kTruncated:
      return "the record runs past the end of the file";
    case RecordFault::kUnknownType:
      return "unknown entry type";
    case RecordFault::kBadStatus:
      return "status is neither active nor deleted";
    case RecordFault::kOverlongString:
      return "a string is longer than 79 characters";
    case RecordFault::kBadLength:
      return "negative data length";
    case RecordFault::kBadSlotCount:
      return "negative slot count";
    case RecordFault::kMisplaced:
      return "the entry's offset field is not its position";
    case RecordFault::kTooManySlots:
      return "more slots than any library allows";
  }
  return "";
}

RecordFault ReadRecord(RecordReader& in, Strictness strictness, RecordFields* fields) {
  FieldReader reader(in, strictness);
  if (!reader.Header(&fields->header) || !TransferFields(reader, *fields)) return reader.fault();
  return RecordFault::kNone;
}

RecordBuilder EncodeRecord(const RecordFields& fields) {
  RecordBuilder record;
  record.Header(fields.header);
  FieldWriter writer(record);
  TransferFields(writer, fields);
  return record;
}
