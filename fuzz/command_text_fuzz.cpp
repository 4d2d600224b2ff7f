// Fuzzes the command text of a launch against a model of how cmd /c reads
// it: every path the scan can deliver fits whole, every unit but "%" stays
// between quotes (so & ( ) ^ | < > do nothing), and expanding the variables
// of a set environment gives back exactly the path.
// Input: a fuzz_support.h text, the patch's full path.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "apply/patch_pass.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kCapacity = 3 * kMaxPatchPath + 5;

// Names of the model's set variables. None begins with a quote: no such
// name can be set through the environment block of a Windows program.
const std::set<std::u16string> kSetVariables = {u"PATH", u"A", u"TEMP",
                                                u"NOT SET", u"x"};

// cmd /c with more than one pair of quotes drops the first and the last.
std::u16string StripOuterQuotes(std::u16string text) {
  const std::size_t first = text.find(u'"');
  const std::size_t last = text.rfind(u'"');
  FUZZ_CHECK(first == 0 && last == text.size() - 1 && last > first);
  text.erase(last, 1);
  text.erase(first, 1);
  return text;
}

// %NAME% of a set variable (NAME up to a ":" of a substring or replacement
// suffix) is replaced by its value, inside quotes or not; anything else
// stays.
std::u16string Expand(const std::u16string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t end = text.find(u'%', i + 1);
    if (text[i] == u'%' && end != std::u16string::npos) {
      const std::u16string inner = text.substr(i + 1, end - i - 1);
      if (kSetVariables.count(inner.substr(0, inner.find(u':')))) {
        out += u"<expanded>";
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void CheckQuoting(const std::u16string& stripped) {
  bool quoted = false;
  for (char16_t c : stripped) {
    if (c == u'"') {
      quoted = !quoted;
      continue;
    }
    FUZZ_CHECK(quoted == (c != u'%'));
  }
  FUZZ_CHECK(!quoted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::Reader input(data, size);
  const std::u16string path = fuzz::UpToZero(input.Text());
  std::vector<char16_t> command(kCapacity, u'#');
  const bool formed = FormCommandText(path.c_str(), command.data(), kCapacity);
  FUZZ_CHECK(formed == (path.size() <= kMaxPatchPath));
  if (!formed) return 0;
  const std::u16string text(command.data());
  FUZZ_CHECK(text.size() < kCapacity);
  // A Windows path holds no quote; with one the model says nothing.
  if (path.find(u'"') != std::u16string::npos) return 0;
  const std::u16string stripped = StripOuterQuotes(text);
  CheckQuoting(stripped);
  std::u16string run;
  for (char16_t c : Expand(stripped)) {
    if (c != u'"') run += c;
  }
  FUZZ_CHECK(run == path);
  return 0;
}
