#include "cli/keywords.h"

#include <cstdio>

#include "engine/base/fixed_field.h"

namespace {

struct Keyword {
  const char* text;  // upper case; every keyword but -CLASS ends in '='
  const char* help;
  Command command;
  std::optional<std::string> Settings::*setting;
};

// The order is the usage screen's and the order in which an argument is tried.
constexpr Keyword kKeywords[] = {
    {"-LIB=", "Library name", Command::kNone, &Settings::library},
    {"-EXTRACT=", "Extract file from library", Command::kExtract, &Settings::module},
    {"-DELETE=", "Delete file from library", Command::kDelete, &Settings::module},
    {"-VERSION=", "Identify version of file for Extract or Delete", Command::kNone,
     &Settings::version},
    {"-LIST=", "List the contents of the library in a file", Command::kList, &Settings::file},
    {"-COMPRESS=", "Remove deleted entries from the library", Command::kCompress, &Settings::file},
    {"-ADD=", "Add a file to the library", Command::kAdd, &Settings::file},
    {"-ADD_GROUP=", "Create a group in the library", Command::kAddGroup, &Settings::group},
    {"-ADD_CLASS=", "Create a class in the library", Command::kAddClass, &Settings::class_name},
    {"-GROUP=", "Group name", Command::kNone, &Settings::group},
    {"-EXTRACT_GROUP=", "Extract all members of this group", Command::kExtractGroup,
     &Settings::group},
    {"-EXTRACT_CLASS=", "Extract all members of this class", Command::kExtractClass,
     &Settings::class_name},
    {"-CREATE=", "Create a new library", Command::kCreate, &Settings::library},
    {"-ADD_TO_GROUP=", "Add this file to the group", Command::kAddToGroup, &Settings::module},
    {"-ADD_TO_CLASS=", "Add this file to the class", Command::kAddToClass, &Settings::module},
    {"-DESC=", "Modify description", Command::kNone, &Settings::description},
    {"-REMOVE_FROM_GROUP=", "Remove file from group", Command::kRemoveFromGroup, &Settings::module},
    {"-CLASS", "Class name", Command::kNone, &Settings::class_name},
    {"-PASSWORD=", "Library password", Command::kNone, &Settings::password},
};

// Keywords are matched on a folded copy (a to z only), so the value keeps its case.
const Keyword* MatchingKeyword(const std::string& argument) {
  std::string folded = argument;
  FoldToUpper(folded.data());
  for (const Keyword& keyword : kKeywords) {
    if (folded.starts_with(keyword.text)) return &keyword;
  }
  return nullptr;
}

// The text after the first '=' as typed. -CLASS written without any '=' has an empty value, so
// like any keyword with an empty value it takes the next argument.
std::string ValueOf(const std::string& argument) {
  std::size_t equals = argument.find('=');
  return equals == std::string::npos ? std::string() : argument.substr(equals + 1);
}

}  // namespace

ScanResult ScanArguments(const std::vector<std::string>& arguments) {
  Settings settings;
  std::optional<std::string>* awaiting_value = nullptr;
  for (const std::string& argument : arguments) {
    if (awaiting_value != nullptr) {
      *awaiting_value = argument;
      awaiting_value = nullptr;
      continue;
    }
    const Keyword* keyword = MatchingKeyword(argument);
    if (keyword == nullptr) return UnknownKeyword{argument};
    if (keyword->command != Command::kNone) {
      if (settings.command != Command::kNone) return SecondCommand{};
      settings.command = keyword->command;
    }
    std::string value = ValueOf(argument);
    if (value.empty()) {
      awaiting_value = &(settings.*keyword->setting);
    } else {
      settings.*keyword->setting = std::move(value);
    }
  }
  if (!settings.library) return MissingLibraryName{};
  return settings;
}

void ReportScanFailure(const ScanResult& failure) {
  if (const auto* unknown = std::get_if<UnknownKeyword>(&failure)) {
    std::fprintf(stderr, "Unknown Keyword - %s \n", unknown->argument.c_str());
  } else {
    // A second command gets the same message as a missing library name.
    std::fputs("A library name is required...\n", stderr);
  }
}

void PrintUsage() {
  std::fputs("Pomrel Version 1.2 Usage\n", stdout);
  for (const Keyword& keyword : kKeywords) std::printf("%s %s \n", keyword.text, keyword.help);
}

void PrintBanner() { std::fputs("Pomrel version 1.2\n", stdout); }
