#include "pomutil/unified_diff.h"

#include <algorithm>
#include <dtl/dtl.hpp>
#include <vector>

namespace {

constexpr long kContext = 3;

// Lines with their line ends, so that a last line without one differs from the same line with.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

struct Step {
  char mark;  // ' ', '-' or '+'
  const std::string* line;
};

std::vector<Step> EditScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  dtl::Diff<std::string> diff(a, b);
  diff.compose();
  std::vector<Step> steps;
  for (const auto& [line, info] : diff.getSes().getSequence()) {
    char mark = info.type == dtl::SES_ADD ? '+' : info.type == dtl::SES_DELETE ? '-' : ' ';
    // Point into a or b, which outlive the steps.
    const std::string* at = mark == '+' ? &b[info.afterIdx - 1] : &a[info.beforeIdx - 1];
    steps.push_back({mark, at});
  }
  // Within each run of changes, deletions come first.
  for (auto run = steps.begin(); run != steps.end();) {
    auto end = std::find_if(run, steps.end(), [](const Step& s) { return s.mark == ' '; });
    std::stable_partition(run, end, [](const Step& s) { return s.mark == '-'; });
    run = end == steps.end() ? end : end + 1;
  }
  return steps;
}

std::string Range(long before, long count) {
  if (count == 1) return std::to_string(before + 1);
  return std::to_string(count == 0 ? before : before + 1) + "," + std::to_string(count);
}

void WriteLine(char mark, const std::string& line, std::string* out) {
  out->push_back(mark);
  out->append(line);
  if (line.empty() || line.back() != '\n') out->append("\n\\ No newline at end of file\n");
}

void WriteHunks(const std::vector<Step>& steps, std::string* out) {
  const long n = static_cast<long>(steps.size());
  // A step belongs to a hunk when a change lies within the context distance of it.
  std::vector<bool> shown(steps.size(), false);
  for (long i = 0; i < n; ++i) {
    if (steps[i].mark == ' ') continue;
    for (long j = std::max(0L, i - kContext); j <= std::min(n - 1, i + kContext); ++j)
      shown[j] = true;
  }
  long old_before = 0, new_before = 0;  // lines of each side ahead of step i
  for (long i = 0; i < n;) {
    if (!shown[i]) {
      ++old_before, ++new_before, ++i;
      continue;
    }
    long end = i;
    long old_count = 0, new_count = 0;
    for (; end < n && shown[end]; ++end) {
      old_count += steps[end].mark != '+';
      new_count += steps[end].mark != '-';
    }
    *out += "@@ -" + Range(old_before, old_count) + " +" + Range(new_before, new_count) + " @@\n";
    for (long k = i; k < end; ++k) WriteLine(steps[k].mark, *steps[k].line, out);
    old_before += old_count;
    new_before += new_count;
    i = end;
  }
}

}  // namespace

bool UnifiedDiff(const std::string& old_label, const std::string& old_text,
                 const std::string& new_label, const std::string& new_text, std::string* out) {
  if (old_text == new_text) return false;
  if (old_text.find('\0') != std::string::npos || new_text.find('\0') != std::string::npos) {
    *out += "Binary files " + old_label + " and " + new_label + " differ\n";
    return true;
  }
  std::vector<std::string> a = Lines(old_text), b = Lines(new_text);
  *out += "--- " + old_label + "\n+++ " + new_label + "\n";
  WriteHunks(EditScript(a, b), out);
  return true;
}
