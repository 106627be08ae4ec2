/*
 * Gathers the active contents of an open library into a Listing and prints it as JSON or as text.
 * ListLibrary reads groups and classes first, so that the later passes over versions and members
 * can record each membership on both sides at once: the set's name in the item, and the item in
 * the set. The Listing is tied together by pointers, from versions to entries of the library and
 * from members to versions in the same Listing, so the library must stay open while those entries
 * are used. The printing code only reads the result.
 */
#include "pomutil/listing.h"

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/password.h"
#include "engine/record/libset.h"
#include "platform/dos/file_stamp.h"
#include "platform/text/blanks.h"
#include "pomutil/open_library.h"

namespace {

// T must be the class the library uses for entries of this type, since static_cast checks nothing.
// The vector owns none of the entries. Its oldest-first order carries through to the listing, and
// export-git makes its commits in that order.
template <class T>
std::vector<T*> ActiveInFileOrder(LIBRARY& library, s16 type) {
  std::vector<T*> found;
  library.ForEachActive(type,
                        [&found](LIBENTRY* entry) { found.push_back(static_cast<T*>(entry)); });
  return std::vector<T*>(found.rbegin(), found.rend());  // list order is newest first
}

void ListSets(LIBRARY& library, s16 type, std::vector<SetInfo>* sets) {
  for (LIBSET* set : ActiveInFileOrder<LIBSET>(library, type)) {
    // The two empty lists are the set's members and versions, which ListLibrary fills in later.
    sets->push_back({set->name, TrimTrailingBlanks(set->description), set->number, {}, {}});
  }
}

}  // namespace

std::string UtcText(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Gives no "Z", unlike UtcText, because a DOS stamp is local time and names no zone. A stamp with
// no valid fields gives an empty text.
std::string DosStampText(u16 time, u16 date) {
  std::optional<std::tm> local = dos::DosStampFields({time, date});
  if (!local) return "";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &*local);
  return text;
}

Listing ListLibrary(LIBRARY& library) {
  Listing listing;
  listing.name = library.Name();
  listing.header = library.Header();
  LIBDATA* description = nullptr;
  // A library without this item is no error: the description just stays empty.
  if (library.Find(std::string_view(kDescriptionItem), nullptr, kTypeData, &description) ==
      Result::kOk) {
    listing.description = TrimTrailingBlanks(description->value);
  }
  // Only whether a password is set goes into the listing, never its text, so neither output can
  // show it.
  listing.has_password = !StoredPassword(library).empty();
  ListSets(library, kTypeGroup, &listing.groups);
  ListSets(library, kTypeClass, &listing.classes);

  for (LIBFILE* version : ActiveInFileOrder<LIBFILE>(library, kTypeFile)) {
    VersionInfo info{version->Name(),
                     version->Version(),
                     version->Length(),
                     version->FileTime(),
                     version->FileDate(),
                     version->AddedTime(),
                     FieldText(version->Description(), kVersionDescriptionField),
                     {},
                     version};
    // Both sides of the membership are recorded here, while info still holds the member name; the
    // move into listing.versions below must stay after this loop.
    for (SetInfo& set : listing.classes) {
      if (!version->InClass(set.number)) continue;
      info.classes.push_back(set.name);
      set.versions.emplace_back(info.member, info.number);
    }
    listing.versions.push_back(std::move(info));
  }
  std::map<std::string, std::size_t> member_at;
  for (LIBMODULE* module : ActiveInFileOrder<LIBMODULE>(library, kTypeModule)) {
    MemberInfo member{module->Name(), module->last_version, {}, {}};
    for (SetInfo& group : listing.groups) {
      if (!module->InGroup(group.number)) continue;
      member.groups.push_back(group.name);
      group.members.push_back(member.name);
    }
    // The size before push_back is the index the member is about to get. An index is kept rather
    // than a pointer because the vector moves its elements as it grows.
    member_at[member.name] = listing.members.size();
    listing.members.push_back(std::move(member));
  }
  // Runs only once listing.versions is complete, since a push_back could move the elements and
  // leave the stored pointers dangling. A version whose member has no module entry is skipped here
  // but stays in listing.versions.
  for (const VersionInfo& version : listing.versions) {
    auto at = member_at.find(version.member);
    if (at != member_at.end()) listing.members[at->second].versions.push_back(&version);
  }
  // Returning hands over the vectors' storage, so the pointers from members to versions stay good.
  // In a copy of a Listing they would still point into the original.
  return listing;
}

namespace {

nlohmann::json SetJson(const SetInfo& set, bool group) {
  nlohmann::json out = {
      {"name", set.name}, {"number", set.number}, {"description", set.description}};
  if (group) {
    out["members"] = set.members;
  } else {
    // Made an array before the loop, so that a class without versions shows [] instead of lacking
    // the key. ListingJson does the same for its lists.
    out["versions"] = nlohmann::json::array();
    for (const auto& [member, number] : set.versions) {
      out["versions"].push_back({{"member", member}, {"version", number}});
    }
  }
  return out;
}

nlohmann::json ListingJson(const std::string& path, const Listing& l) {
  const LibraryHeader& h = l.header;
  // nlohmann::json keeps object keys sorted, so the order here is not the order printed. The
  // format version is text because a number would turn 1.10 into 1.1.
  nlohmann::json out = {
      {"library", path},
      {"name", l.name},
      {"format_version", std::to_string(h.version_major) + "." + std::to_string(h.version_minor)},
      {"description", l.description},
      {"has_password", l.has_password},
      {"created", UtcText(h.creation_time)},
      {"changed", UtcText(h.change_time)},
      {"limits",
       {{"max_active_versions", h.max_active_count},
        {"max_groups_per_member", h.max_groups_per_module},
        {"max_classes_per_member", h.max_classes_per_module},
        {"max_group_number", h.max_group_number},
        {"max_class_number", h.max_class_number}}},
      {"highest_group_number", h.highest_group},
      {"highest_class_number", h.highest_class},
  };
  out["members"] = nlohmann::json::array();
  for (const MemberInfo& m : l.members) {
    nlohmann::json member = {
        {"name", m.name}, {"last_version", m.last_version}, {"groups", m.groups}};
    member["versions"] = nlohmann::json::array();
    for (const VersionInfo* v : m.versions) {
      // The two times differ in kind: file_time is local and may be empty, while added is UTC.
      member["versions"].push_back({{"version", v->number},
                                    {"length", v->length},
                                    {"file_time", DosStampText(v->file_time, v->file_date)},
                                    {"added", UtcText(v->added_time)},
                                    {"description", v->description},
                                    {"classes", v->classes}});
    }
    out["members"].push_back(member);
  }
  out["groups"] = nlohmann::json::array();
  for (const SetInfo& g : l.groups) out["groups"].push_back(SetJson(g, true));
  out["classes"] = nlohmann::json::array();
  for (const SetInfo& c : l.classes) out["classes"].push_back(SetJson(c, false));
  return out;
}

// No names give an empty text, which PrintText counts on when it leaves out the "groups" or
// "classes" label before it.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + Shown(name);
  return text;
}

// Names, descriptions and the path go through Shown before they are printed, and a new text field
// should too. The JSON output leaves escaping to dump() instead.
void PrintText(const std::string& path, const Listing& l) {
  const LibraryHeader& h = l.header;
  std::printf("Library %s: %s\n", Shown(path).c_str(), Shown(l.description).c_str());
  std::printf("Format %d.%d, created %s, changed %s%s\n", h.version_major, h.version_minor,
              UtcText(h.creation_time).c_str(), UtcText(h.change_time).c_str(),
              l.has_password ? ", password set" : "");
  std::printf("Limits: %d active versions per member, %d groups and %d classes per member\n",
              h.max_active_count, h.max_groups_per_module, h.max_classes_per_module);
  std::printf("\nMembers (%zu)\n", l.members.size());
  for (const MemberInfo& m : l.members) {
    std::printf("  %s, last version %d%s%s\n", Shown(m.name).c_str(), m.last_version,
                m.groups.empty() ? "" : ", groups ", Joined(m.groups).c_str());
    for (const VersionInfo* v : m.versions) {
      std::printf("    version %d  %d bytes  file %s  added %s  %s%s%s\n", v->number, v->length,
                  DosStampText(v->file_time, v->file_date).c_str(), UtcText(v->added_time).c_str(),
                  Shown(v->description).c_str(), v->classes.empty() ? "" : "  classes ",
                  Joined(v->classes).c_str());
    }
  }
  std::printf("\nGroups (%zu)\n", l.groups.size());
  for (const SetInfo& g : l.groups) {
    std::printf("  %s (%d): %s\n", Shown(g.name).c_str(), g.number, Shown(g.description).c_str());
    for (const std::string& member : g.members) std::printf("    %s\n", Shown(member).c_str());
  }
  std::printf("\nClasses (%zu)\n", l.classes.size());
  for (const SetInfo& c : l.classes) {
    std::printf("  %s (%d): %s\n", Shown(c.name).c_str(), c.number, Shown(c.description).c_str());
    for (const auto& [member, number] : c.versions) {
      std::printf("    %s version %d\n", Shown(member).c_str(), number);
    }
  }
}

}  // namespace

int ListCommand(const std::string& path, bool json, const PasswordOption& password) {
  std::unique_ptr<LIBRARY> library = OpenLibrary(path, password);
  if (library == nullptr) return kExitError;
  Listing listing = ListLibrary(*library);
  // Without the replace handler, dump() would throw at the first byte sequence that is not UTF-8,
  // and one odd name would cost the whole listing.
  if (json) {
    // Names are bytes; any that are not UTF-8 are shown with the replacement character.
    std::string text =
        ListingJson(path, listing).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    PrintText(path, listing);
  }
  return kExitOk;
}
