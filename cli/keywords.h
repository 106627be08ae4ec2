// The keyword table of pomrel, the scan that turns the argument list into Settings, the usage
// screen and the banner.
//
// Every argument is a keyword with its value behind it (-LIB=work.lib). Keywords are matched
// without regard to case against the leading characters of the argument, in table order; values
// keep their case. A keyword with an empty value takes the next argument whole as its value.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "cli/settings.h"

struct MissingLibraryName {};
struct SecondCommand {};
struct UnknownKeyword {
  std::string argument;  // as typed
};

using ScanResult = std::variant<Settings, MissingLibraryName, SecondCommand, UnknownKeyword>;

// Scans the arguments that follow the program name.
ScanResult ScanArguments(const std::vector<std::string>& arguments);

// Writes the scan failure's message on the error stream.
void ReportScanFailure(const ScanResult& failure);

// The usage screen: the title and one line per keyword, on standard output.
void PrintUsage();
// The version banner that opens every run with arguments, on standard output.
void PrintBanner();
