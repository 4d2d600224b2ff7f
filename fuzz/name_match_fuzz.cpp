// Fuzzes the host directory-search name matching: no crash or hang on any
// pattern and name, and agreement with a plain reference matcher that, as
// Windows does, also tries the 8.3 short name of a name that is not one.
// Input (fuzz_support.h texts): the pattern, a 0x00 byte, the name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/host/host_platform.h"
#include "platform/host/internal.h"
#include "platform/platform.h"

namespace {

using host::internal::NameMatches;

// Searched names fit a FindEntry with their zero.
constexpr std::size_t kMaxName = platform::kMaxPath - 1;
// Long enough for any real pattern, short enough to keep runs quick.
constexpr std::size_t kMaxPattern = 1024;

using fuzz::Lower;
using fuzz::Upper;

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
      const bool one = p == u'?' || Lower(p) == Lower(name[j - 1]);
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

// A valid 8.3 name, as recorded under Wine: 1 to 8 units, then optionally a
// dot and 1 to 3 units, of printable ASCII without space and +,;=[]*?<>|":/\.
bool IsLegal83(const std::u16string& name) {
  if (name == u"." || name == u"..") return true;
  const std::size_t dot = name.find(u'.');
  const std::size_t base = dot == std::u16string::npos ? name.size() : dot;
  const std::size_t ext =
      dot == std::u16string::npos ? 0 : name.size() - dot - 1;
  if (base == 0 || base > 8 || ext > 3 ||
      (dot != std::u16string::npos && ext == 0)) {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (i == dot) continue;
    if (c <= 0x20 || c >= 0x7F ||
        std::u16string(u"*?<>|\":/\\+,;=[].").find(c) != std::u16string::npos) {
      return false;
    }
  }
  return true;
}

// What a short name must end in: the first three units of the last
// extension (a dot neither first nor last), upper-cased, odd units as "_".
// Of the units that no 8.3 name holds, Wine keeps ":" and "\\" of a Linux
// name in its short name (tests/data/find_listing.txt).
bool KeptInShortName(char16_t c) { return c == u':' || c == u'\\'; }

// A short name read as an 8.3 name, those two units taken as letters.
bool IsShortNameShape(std::u16string shortName) {
  for (char16_t& c : shortName) {
    if (KeptInShortName(c)) c = u'_';
  }
  return IsLegal83(shortName);
}

std::u16string ShortExtension(const std::u16string& name) {
  std::size_t ext = std::u16string::npos;
  for (std::size_t i = 1; i + 1 < name.size(); ++i) {
    if (name[i] == u'.') ext = i;
  }
  if (ext == std::u16string::npos) return u"";
  std::u16string tail = u".";
  for (std::size_t i = ext + 1; i < name.size() && i < ext + 4; ++i) {
    const std::u16string one(1, name[i]);
    tail += IsLegal83(u"A" + one) || KeptInShortName(name[i]) ? Upper(name[i])
                                                              : u'_';
  }
  return tail;
}

bool EndsWithExeAnyCase(const std::u16string& name) {
  const std::size_t n = name.size();
  if (n < 4) return false;
  return Lower(name.substr(n - 4)) == u".exe";
}

bool IsPlainAsciiName(const std::u16string& name) {
  for (char16_t c : name) {
    const char16_t f = Lower(c);
    if (!(f == u'.' || (f >= u'0' && f <= u'9') || (f >= u'a' && f <= u'z'))) {
      return false;
    }
  }
  return true;
}

// The short name of a name that needs one is a valid 8.3 name of the shape
// Wine gives: four units, "~" up to five, three more, the extension.
void CheckShortName(const std::u16string& name) {
  const std::u16string shortName = host::ShortName(name);
  FUZZ_CHECK(shortName.empty() == IsLegal83(name));
  if (shortName.empty()) return;
  FUZZ_CHECK(IsShortNameShape(shortName));
  const std::u16string ext = ShortExtension(name);
  FUZZ_CHECK(shortName.size() == 8 + ext.size());
  FUZZ_CHECK(shortName.compare(8, std::u16string::npos, ext) == 0);
  FUZZ_CHECK(shortName.find(u'~') != std::u16string::npos &&
             shortName.find(u'~') <= 4);
}

// Properties that hold for every name.
void CheckName(const std::u16string& name) {
  FUZZ_CHECK(NameMatches(u"*", name.c_str()));
  FUZZ_CHECK(NameMatches(u"*.*", name.c_str()));
  CheckShortName(name);
  if (IsPlainAsciiName(name)) {
    // "setup.exe1" matches through SETU~1.EXE.
    const bool byShortName =
        !IsLegal83(name) && ShortExtension(name) == u".EXE";
    FUZZ_CHECK(NameMatches(u"*.exe", name.c_str()) ==
               (EndsWithExeAnyCase(name) || byShortName));
  }
  if (HasWildcard(name) || !host::ShortName(name).empty()) return;
  // Without wildcards a name matches itself, in any ASCII case, and nothing
  // longer or shorter.
  FUZZ_CHECK(NameMatches(name, name.c_str()));
  FUZZ_CHECK(NameMatches(Upper(name), name.c_str()));
  FUZZ_CHECK(NameMatches(Lower(name), name.c_str()));
  FUZZ_CHECK(!NameMatches(name + u"x", name.c_str()));
  if (!name.empty()) {
    FUZZ_CHECK(!NameMatches(name.substr(1), name.c_str()));
  }
}

// The fuzzed pattern against the fuzzed name.
void CheckPair(const std::u16string& pattern, const std::u16string& name) {
  const bool matches = NameMatches(pattern, name.c_str());
  const std::u16string shortName = host::ShortName(name);
  if (IsAscii(pattern) && IsAscii(name)) {
    FUZZ_CHECK(matches ==
               (ReferenceMatch(pattern, name) ||
                (!shortName.empty() && ReferenceMatch(pattern, shortName))));
  }
  if (!HasWildcard(pattern) && pattern.size() != name.size() &&
      pattern.size() != shortName.size()) {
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
  if (name.empty()) return 0;  // no folder entry has an empty name
  CheckName(name);
  CheckPair(pattern, name);
  return 0;
}
