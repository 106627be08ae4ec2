/*
 * Turns a trace into the number that picks one call for fault injection, and builds the strace
 * command that writes such a trace.
 */
#include "tests/support/call_trace.h"

#include <map>
#include <sstream>

#include "tests/support/files.h"

int CallNumber(const std::string& trace_path, const std::string& call, const std::string& text,
               int nth) {
  std::istringstream lines(ReadFile(trace_path));
  const std::string start = call + "(";
  std::map<std::string, int> calls_by_process;
  int found = 0;
  for (std::string line; std::getline(lines, line);) {
    std::size_t digits = line.find_first_not_of("0123456789");
    // For "12 write(" digits is 2 and at is 3; without a process id digits is 0 and the calls
    // share one empty key.
    std::size_t at = line.find_first_not_of(' ', digits);
    if (at == std::string::npos || line.compare(at, start.size(), start) != 0) continue;
    // Counted before text is looked for, as strace numbers the calls without it too.
    int number = ++calls_by_process[line.substr(0, digits)];
    if (line.find(text, at) != std::string::npos && ++found == nth) return number;
  }
  return 0;
}

std::vector<std::string> TracedCalls(const std::string& call, const std::string& trace_path,
                                     const std::vector<std::string>& command) {
  std::vector<std::string> traced = {"strace", "-qq", "-o", trace_path, "-e", "trace=" + call,
                                     "-e", "decode-fds=path"};
  traced.insert(traced.end(), command.begin(), command.end());
  return traced;
}
