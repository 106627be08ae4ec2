// The text of a library report, block by block, as tests expect to read it back: the engine's
// own tests and the command-line tool's transcript tests build their expected reports from these.
#pragma once

#include <string>
#include <vector>

namespace report_text {

inline std::string Banner(const char* title) {
  return std::string(80, '-') + "\n" + title + "\n" + std::string(80, '-');
}

// The eleven header lines and the two blank lines that follow them (creation defaults).
inline std::string HeaderLines(const std::string& library, int active, int deleted, int groups,
                               int classes) {
  return "Library " + library +
         " \n"
         "Library version............1.0 \n"
         "Active entries............." +
         std::to_string(active) +
         " \n"
         "Deleted entries............" +
         std::to_string(deleted) +
         " \n"
         "Highest group number......." +
         std::to_string(groups) +
         " \n"
         "Highest class number......." +
         std::to_string(classes) +
         " \n"
         "Maximum group number.......3 \n"
         "Maximum class number.......3 \n"
         "Maximum active count.......3 \n"
         "Maximum groups per module..2 \n"
         "Maximum class's per module.2 \n"
         "\n\n";
}

// classes lists the first class slots; the rest of the twelve are 0.
inline std::string VersionBlock(const std::string& name, int version, int length, int offset,
                                int status, std::vector<int> classes) {
  classes.resize(12, 0);
  std::string text = Banner("FILE ENTRY") + "\n" + name + "\n" +
                     "Version=" + std::to_string(version) + " Length=" + std::to_string(length) +
                     " Offset=" + std::to_string(offset) + " Status=" + std::to_string(status) +
                     " \n\nClasses \n";
  for (int slot : classes) text += (slot < 10 ? "  " : " ") + std::to_string(slot) + " ";
  return text + "\n\n";
}

// A group block (title "GROUP ENTRY", kind "Group") or a class block ("CLASS ENTRY", "Class").
inline std::string SetBlock(const char* title, const char* kind, int number,
                            const std::string& name, const std::string& description) {
  std::string k = kind;
  return Banner(title) + "\n" + k + " Number........" + std::to_string(number) + "\n" + k +
         " Name.........." + name + "\n" + k + " Description..." + description + "\n\n";
}

inline std::string ModuleBlock(const std::string& name, int last, int active, int deleted,
                               const std::vector<int>& groups) {
  std::string text =
      Banner("MODULE ENTRY") + "\nModule Name..........." + name + " \nLast version.........." +
      std::to_string(last) + " \nActive count.........." + std::to_string(active) +
      " \nDeleted count........." + std::to_string(deleted) + " \nGroup Array Length...." +
      std::to_string(groups.size()) + " \n\nGroup Numbers\n";
  for (int slot : groups) text += std::string(slot < 10 ? "  " : " ") + std::to_string(slot) + " ";
  return text + "\n\n";
}

}  // namespace report_text
