#include "pomutil/unified_diff.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

namespace {

constexpr long kContext = 3;

// Lines with their line ends, so that a last line without one differs from the same line with.
std::vector<std::string_view> Lines(const std::string& text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.emplace_back(text.data() + start, end - start);
    start = end;
  }
  return lines;
}

// Both texts as numbers, one per distinct line, so that lines compare as integers.
struct NumberedTexts {
  std::vector<long> a, b;
};

// An open-addressing table of the distinct lines (no allocation per line): each slot holds a line's
// number plus one, 0 when empty.
NumberedTexts Number(const std::vector<std::string_view>& a,
                     const std::vector<std::string_view>& b) {
  std::size_t size = 1;
  while (size < 2 * (a.size() + b.size()) + 1) size <<= 1;
  std::vector<std::size_t> slots(size, 0);
  std::vector<std::string_view> distinct;
  std::hash<std::string_view> hash;
  auto number_of = [&](std::string_view line) {
    for (std::size_t at = hash(line) & (size - 1);; at = (at + 1) & (size - 1)) {
      if (slots[at] == 0) {
        distinct.push_back(line);
        slots[at] = distinct.size();
        return static_cast<long>(distinct.size() - 1);
      }
      if (distinct[slots[at] - 1] == line) return static_cast<long>(slots[at] - 1);
    }
  };
  NumberedTexts out;
  out.a.reserve(a.size());
  out.b.reserve(b.size());
  for (std::string_view line : a) out.a.push_back(number_of(line));
  for (std::string_view line : b) out.b.push_back(number_of(line));
  return out;
}

// Myers' O(ND) difference in linear space: the middle snake of each stretch splits it in two,
// until a stretch is all deletions or all insertions. A search that grows costly takes the
// furthest point it reached as the split, as GNU diff does: the script is then still correct,
// only perhaps not the shortest.
class Comparison {
 public:
  Comparison(const std::vector<long>& a, const std::vector<long>& b, std::vector<char>* a_changed,
             std::vector<char>* b_changed)
      : a_(a), b_(b), a_changed_(*a_changed), b_changed_(*b_changed) {
    long n = static_cast<long>(a.size()), m = static_cast<long>(b.size());
    offset_ = m + 1;
    forward_.assign(static_cast<std::size_t>(n + m + 3), 0);
    backward_.assign(static_cast<std::size_t>(n + m + 3), 0);
    too_expensive_ = 1;
    for (long diagonals = n + m + 3; diagonals != 0; diagonals >>= 2) too_expensive_ <<= 1;
    too_expensive_ = std::max(too_expensive_, 4096L);
  }

  void Run() {
    std::vector<Stretch> pending{{0, static_cast<long>(a_.size()), 0, static_cast<long>(b_.size())}};
    while (!pending.empty()) {
      Stretch s = pending.back();
      pending.pop_back();
      while (s.x < s.x_end && s.y < s.y_end && a_[At(s.x)] == b_[At(s.y)]) ++s.x, ++s.y;
      while (s.x < s.x_end && s.y < s.y_end && a_[At(s.x_end - 1)] == b_[At(s.y_end - 1)]) {
        --s.x_end, --s.y_end;
      }
      if (s.x == s.x_end || s.y == s.y_end) {
        for (long x = s.x; x < s.x_end; ++x) a_changed_[At(x)] = 1;
        for (long y = s.y; y < s.y_end; ++y) b_changed_[At(y)] = 1;
        continue;
      }
      auto [x, y] = Split(s);
      pending.push_back({x, s.x_end, y, s.y_end});
      pending.push_back({s.x, x, s.y, y});
    }
  }

 private:
  struct Stretch {
    long x, x_end, y, y_end;
  };
  static std::size_t At(long i) { return static_cast<std::size_t>(i); }
  long& F(long diagonal) { return forward_[At(diagonal + offset_)]; }
  long& B(long diagonal) { return backward_[At(diagonal + offset_)]; }

  std::pair<long, long> Split(const Stretch& s) {
    const long lowest = s.x - s.y_end, highest = s.x_end - s.y;
    const long forward_mid = s.x - s.y, backward_mid = s.x_end - s.y_end;
    const bool odd = ((forward_mid - backward_mid) & 1) != 0;
    long f_low = forward_mid, f_high = forward_mid, b_low = backward_mid, b_high = backward_mid;
    F(forward_mid) = s.x;
    B(backward_mid) = s.x_end;
    for (long cost = 1;; ++cost) {
      if (f_low > lowest) F(--f_low - 1) = -1; else ++f_low;
      if (f_high < highest) F(++f_high + 1) = -1; else --f_high;
      for (long d = f_high; d >= f_low; d -= 2) {
        long below = F(d - 1), above = F(d + 1);
        long x = below >= above ? below + 1 : above;
        long y = x - d;
        while (x < s.x_end && y < s.y_end && a_[At(x)] == b_[At(y)]) ++x, ++y;
        F(d) = x;
        if (odd && b_low <= d && d <= b_high && B(d) <= x) return {x, y};
      }
      if (b_low > lowest) B(--b_low - 1) = LONG_MAX; else ++b_low;
      if (b_high < highest) B(++b_high + 1) = LONG_MAX; else --b_high;
      for (long d = b_high; d >= b_low; d -= 2) {
        long below = B(d - 1), above = B(d + 1);
        long x = below < above ? below : above - 1;
        long y = x - d;
        while (x > s.x && y > s.y && a_[At(x - 1)] == b_[At(y - 1)]) --x, --y;
        B(d) = x;
        if (!odd && f_low <= d && d <= f_high && x <= F(d)) return {x, y};
      }
      if (cost >= too_expensive_) return Furthest(s, f_low, f_high, b_low, b_high);
    }
  }

  // The point, forward or backward, that got furthest along its diagonal.
  std::pair<long, long> Furthest(const Stretch& s, long f_low, long f_high, long b_low,
                                 long b_high) {
    long f_best = -1, f_x = s.x;
    for (long d = f_high; d >= f_low; d -= 2) {
      long x = std::min(F(d), s.x_end), y = x - d;
      if (s.y_end < y) x = s.y_end + d, y = s.y_end;
      if (f_best < x + y) f_best = x + y, f_x = x;
    }
    long b_best = LONG_MAX, b_x = s.x_end;
    for (long d = b_high; d >= b_low; d -= 2) {
      long x = std::max(s.x, B(d)), y = x - d;
      if (y < s.y) x = s.y + d, y = s.y;
      if (x + y < b_best) b_best = x + y, b_x = x;
    }
    if ((s.x_end + s.y_end) - b_best < f_best - (s.x + s.y)) return {f_x, f_best - f_x};
    return {b_x, b_best - b_x};
  }

  const std::vector<long>& a_;
  const std::vector<long>& b_;
  std::vector<char>& a_changed_;
  std::vector<char>& b_changed_;
  std::vector<long> forward_, backward_;  // furthest x on each diagonal, from offset_ on
  long offset_ = 0;
  long too_expensive_ = 0;
};

// Marks the changed lines of each side. A line that the other side does not hold at all is
// changed whatever the rest is: it is marked first and left out of the comparison, which then
// works on far fewer lines where much has changed.
void MarkChanges(const NumberedTexts& texts, std::vector<char>* a_changed,
                 std::vector<char>* b_changed) {
  long numbers = 0;
  for (long n : texts.a) numbers = std::max(numbers, n + 1);
  for (long n : texts.b) numbers = std::max(numbers, n + 1);
  std::vector<char> in_a(static_cast<std::size_t>(numbers), 0), in_b(in_a);
  for (long n : texts.a) in_a[static_cast<std::size_t>(n)] = 1;
  for (long n : texts.b) in_b[static_cast<std::size_t>(n)] = 1;
  auto keep = [](const std::vector<long>& side, const std::vector<char>& other,
                 std::vector<char>* changed, std::vector<long>* kept, std::vector<std::size_t>* at) {
    changed->assign(side.size(), 0);
    for (std::size_t i = 0; i < side.size(); ++i) {
      if (other[static_cast<std::size_t>(side[i])]) {
        kept->push_back(side[i]);
        at->push_back(i);
      } else {
        (*changed)[i] = 1;
      }
    }
  };
  std::vector<long> a, b;
  std::vector<std::size_t> a_at, b_at;
  keep(texts.a, in_b, a_changed, &a, &a_at);
  keep(texts.b, in_a, b_changed, &b, &b_at);
  std::vector<char> a_kept_changed(a.size(), 0), b_kept_changed(b.size(), 0);
  Comparison(a, b, &a_kept_changed, &b_kept_changed).Run();
  for (std::size_t i = 0; i < a.size(); ++i) (*a_changed)[a_at[i]] |= a_kept_changed[i];
  for (std::size_t i = 0; i < b.size(); ++i) (*b_changed)[b_at[i]] |= b_kept_changed[i];
}

// Each run of changed lines slides down past the lines equal to its own first lines, as far as
// it can, so that an insertion into repeated lines stands behind them, as diff puts it.
void SlideDown(const std::vector<long>& side, std::vector<char>* changed) {
  std::vector<char>& c = *changed;
  std::size_t n = side.size();
  for (std::size_t start = 0; start < n;) {
    if (!c[start]) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < n && c[end]) ++end;
    while (end < n && !c[end] && side[start] == side[end]) {
      c[start++] = 0;
      c[end++] = 1;
      while (end < n && c[end]) ++end;  // runs that meet become one
    }
    start = end;
  }
}

struct Step {
  char mark;  // ' ', '-' or '+'
  std::string_view line;
};

// The edit script: deletions before additions in each run of changes.
std::vector<Step> EditScript(const std::vector<std::string_view>& a,
                             const std::vector<std::string_view>& b) {
  NumberedTexts texts = Number(a, b);
  std::vector<char> a_changed, b_changed;
  MarkChanges(texts, &a_changed, &b_changed);
  SlideDown(texts.a, &a_changed);
  SlideDown(texts.b, &b_changed);
  std::vector<Step> steps;
  steps.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    while (i < a.size() && a_changed[i]) steps.push_back({'-', a[i++]});
    while (j < b.size() && b_changed[j]) steps.push_back({'+', b[j++]});
    if (i < a.size() && j < b.size()) {
      steps.push_back({' ', a[i++]});
      ++j;
    }
  }
  return steps;
}

void AppendRange(char side, long before, long count, std::string* out) {
  char text[48];
  if (count == 1) {
    std::snprintf(text, sizeof text, "%c%ld", side, before + 1);
  } else {
    std::snprintf(text, sizeof text, "%c%ld,%ld", side, count == 0 ? before : before + 1, count);
  }
  out->append(text);
}

void WriteLine(char mark, std::string_view line, std::string* out) {
  out->push_back(mark);
  out->append(line);
  if (line.empty() || line.back() != '\n') out->append("\n\\ No newline at end of file\n");
}

void WriteHunks(const std::vector<Step>& steps, std::string* out) {
  const long n = static_cast<long>(steps.size());
  auto at = [](long i) { return static_cast<std::size_t>(i); };
  // A step belongs to a hunk when a change lies within the context distance of it.
  std::vector<bool> shown(steps.size(), false);
  for (long i = 0; i < n; ++i) {
    if (steps[at(i)].mark == ' ') continue;
    for (long j = std::max(0L, i - kContext); j <= std::min(n - 1, i + kContext); ++j) {
      shown[at(j)] = true;
    }
  }
  long old_before = 0, new_before = 0;  // lines of each side ahead of step i
  for (long i = 0; i < n;) {
    if (!shown[at(i)]) {
      ++old_before, ++new_before, ++i;
      continue;
    }
    long end = i;
    long old_count = 0, new_count = 0;
    for (; end < n && shown[at(end)]; ++end) {
      old_count += steps[at(end)].mark != '+';
      new_count += steps[at(end)].mark != '-';
    }
    out->append("@@ ");
    AppendRange('-', old_before, old_count, out);
    out->push_back(' ');
    AppendRange('+', new_before, new_count, out);
    out->append(" @@\n");
    for (long k = i; k < end; ++k) WriteLine(steps[at(k)].mark, steps[at(k)].line, out);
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
  std::vector<std::string_view> a = Lines(old_text), b = Lines(new_text);
  out->reserve(out->size() + old_text.size() + new_text.size() + (a.size() + b.size()) / 2);
  *out += "--- " + old_label + "\n+++ " + new_label + "\n";
  WriteHunks(EditScript(a, b), out);
  return true;
}
