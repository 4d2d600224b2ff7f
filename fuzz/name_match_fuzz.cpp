// Fuzzes the host directory-search name matching: no crash or hang on any
// pattern and name, and agreement with a plain reference matcher.
// Input (fuzz_support.h texts): the pattern, a 0x00 byte, the name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/host/internal.h"
#include "platform/platform.h"

namespace {

using host::internal::NameMatches;

// Searched names fit a FindEntry with their zero.
constexpr std::size_t kMaxName = platform::kMaxPath - 1;
// Long enough for any real pattern, short enough to keep runs quick.
constexpr std::size_t kMaxPattern = 1024;

char16_t FoldAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
}

bool IsAscii(const std::u16string& s) {
  for (char16_t c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool HasWildcard(const std::u16string& s) {
  return s.find_first_of(u"*?") != std::u16string::npos;
}

// Whole-name glob by dynamic programming (no backtracking to go wrong):
// "*" any run, "?" one unit, other units equal with ASCII case folded.
bool ReferenceGlob(const std::u16string& pattern, const std::u16string& name) {
  // row[j]: the pattern so far matches the first j units of the name.
  std::vector<char> row(name.size() + 1, 0);
  row[0] = 1;
  for (char16_t p : pattern) {
    std::vector<char> next(name.size() + 1, 0);
    next[0] = p == u'*' && row[0];
    for (std::size_t j = 1; j <= name.size(); ++j) {
      const bool one = p == u'?' || FoldAscii(p) == FoldAscii(name[j - 1]);
      next[j] = p == u'*' ? (row[j] || next[j - 1]) : (one && row[j - 1]);
    }
    row.swap(next);
  }
  return row[name.size()] != 0;
}

// A final ".*" also matches names without that dot.
bool ReferenceMatch(const std::u16string& pattern, const std::u16string& name) {
  const std::size_t n = pattern.size();
  const bool dotStar = n >= 2 && pattern.compare(n - 2, 2, u".*") == 0;
  return ReferenceGlob(pattern, name) ||
         (dotStar && ReferenceGlob(pattern.substr(0, n - 2), name));
}

bool EndsWithExeAnyCase(const std::u16string& name) {
  const std::size_t n = name.size();
  if (n < 4) return false;
  std::u16string tail = name.substr(n - 4);
  for (char16_t& c : tail) c = FoldAscii(c);
  return tail == u".EXE";
}

bool IsPlainAsciiName(const std::u16string& name) {
  for (char16_t c : name) {
    const char16_t f = FoldAscii(c);
    if (!(f == u'.' || (f >= u'0' && f <= u'9') || (f >= u'A' && f <= u'Z'))) {
      return false;
    }
  }
  return true;
}

// Properties that hold for every name.
void CheckName(const std::u16string& name) {
  FUZZ_CHECK(NameMatches(u"*", name.c_str()));
  FUZZ_CHECK(NameMatches(u"*.*", name.c_str()));
  if (IsPlainAsciiName(name)) {
    FUZZ_CHECK(NameMatches(u"*.exe", name.c_str()) == EndsWithExeAnyCase(name));
  }
  if (HasWildcard(name)) return;
  // Without wildcards a name matches itself, in any ASCII case, and nothing
  // longer or shorter.
  std::u16string upper = name, lower = name;
  for (char16_t& c : upper) c = FoldAscii(c);
  for (char16_t& c : lower) c = c >= u'A' && c <= u'Z' ? c + 0x20 : c;
  FUZZ_CHECK(NameMatches(name, name.c_str()));
  FUZZ_CHECK(NameMatches(upper, name.c_str()));
  FUZZ_CHECK(NameMatches(lower, name.c_str()));
  FUZZ_CHECK(!NameMatches(name + u"x", name.c_str()));
  if (!name.empty()) {
    FUZZ_CHECK(!NameMatches(name.substr(1), name.c_str()));
  }
}

// The fuzzed pattern against the fuzzed name.
void CheckPair(const std::u16string& pattern, const std::u16string& name) {
  const bool matches = NameMatches(pattern, name.c_str());
  if (IsAscii(pattern) && IsAscii(name)) {
    FUZZ_CHECK(matches == ReferenceMatch(pattern, name));
  }
  if (!HasWildcard(pattern) && pattern.size() != name.size()) {
    FUZZ_CHECK(!matches);
  }
  if (pattern == name) FUZZ_CHECK(matches);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::Reader input(data, size);
  // The matcher sees zero-ended texts: a pattern and a name end at a zero.
  const std::u16string pattern =
      fuzz::UpToZero(input.Text()).substr(0, kMaxPattern);
  const std::u16string name = fuzz::UpToZero(input.Text()).substr(0, kMaxName);
  CheckName(name);
  CheckPair(pattern, name);
  return 0;
}
