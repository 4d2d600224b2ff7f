// Fuzzes the host platform::PathAppendW: the 260-unit limit of the joined
// text, the emptied path on failure, canonical results, and what appending
// "..\" or a plain name to a canonical result gives.
// Input (fuzz_support.h texts): the path, a 0x00 byte, the relative text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"

namespace {

using platform::kMaxPath;

// A heap buffer of exactly kMaxPath units, so that ASan reports any access
// past it. The units after the zero are filled, so that a read past the zero
// shows in the result.
class PathBuffer {
 public:
  explicit PathBuffer(const std::u16string& text)
      : units_(new char16_t[kMaxPath]) {
    const std::u16string cut = text.substr(0, kMaxPath - 1);
    for (std::size_t i = 0; i < kMaxPath; ++i) units_[i] = u'#';
    cut.copy(units_.get(), cut.size());
    units_[cut.size()] = 0;
  }

  char16_t* Units() { return units_.get(); }

  // The text before the zero, which must lie within the buffer.
  std::u16string Text() const {
    std::size_t n = 0;
    while (n < kMaxPath && units_[n] != 0) ++n;
    FUZZ_CHECK(n < kMaxPath);
    return std::u16string(units_.get(), n);
  }

 private:
  std::unique_ptr<char16_t[]> units_;
};

// A zero-ended heap copy of exactly the text's length plus its zero.
std::unique_ptr<char16_t[]> ExactCopy(const std::u16string& text) {
  std::unique_ptr<char16_t[]> copy(new char16_t[text.size() + 1]);
  text.copy(copy.get(), text.size());
  copy[text.size()] = 0;
  return copy;
}

// Whether joining fits kMaxPath units with the zero: the relative text loses
// its leading backslashes and one backslash goes between the two.
bool JoinedFits(const std::u16string& path, const std::u16string& more) {
  const std::size_t skip = more.find_first_not_of(u'\\');
  const std::size_t rest =
      skip == std::u16string::npos ? 0 : more.size() - skip;
  const bool separator = !path.empty() && path.back() != u'\\' && rest > 0;
  return path.size() + separator + rest + 1 <= kMaxPath;
}

// No segment between backslashes is "." or "..".
bool HasNoDotSegments(const std::u16string& path) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find(u'\\', start);
    const std::u16string segment = path.substr(start, end - start);
    if (segment == u"." || segment == u"..") return false;
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}

bool IsPlainName(const std::u16string& name) {
  return !name.empty() && name != u"." && name != u".." &&
         name.find(u'\\') == std::u16string::npos;
}

// "X:\" with a letter X followed by at least one segment.
bool IsDrivePathWithSegment(const std::u16string& path) {
  const char16_t d = path.empty() ? 0 : (path[0] | 0x20);
  return path.size() > 3 && d >= u'a' && d <= u'z' && path[1] == u':' &&
         path[2] == u'\\';
}

// Appends more to a copy of path; checks the result limit and the emptied
// path on failure, and gives the result (empty on failure).
std::u16string Append(const std::u16string& path, const std::u16string& more,
                      bool* ok) {
  PathBuffer buffer(path);
  const std::u16string before = buffer.Text();
  const std::unique_ptr<char16_t[]> relative = ExactCopy(more);
  *ok = platform::PathAppendW(buffer.Units(), relative.get());
  FUZZ_CHECK(*ok == JoinedFits(before, fuzz::UpToZero(more)));
  if (!*ok) FUZZ_CHECK(buffer.Units()[0] == 0);
  return buffer.Text();
}

// A canonical result does not change when nothing is appended.
void CheckStable(const std::u16string& result) {
  bool ok = false;
  FUZZ_CHECK(Append(result, u"", &ok) == result && ok);
}

// "..\" removes the last segment of a drive path and leaves a backslash.
void CheckParent(const std::u16string& result) {
  if (!IsDrivePathWithSegment(result)) return;
  std::u16string parent = result;
  if (parent.back() == u'\\') parent.pop_back();
  parent.erase(parent.rfind(u'\\') + 1);
  bool ok = false;
  const std::u16string up = Append(result, u"..\\", &ok);
  if (ok) FUZZ_CHECK(up == parent);
}

// A plain name lands after the canonical path unchanged.
void CheckPlainName(const std::u16string& result, const std::u16string& name) {
  const std::u16string plain = IsPlainName(name) ? name : u"n";
  const bool separator = result.back() != u'\\';
  bool ok = false;
  const std::u16string joined = Append(result, plain, &ok);
  if (ok) FUZZ_CHECK(joined == result + (separator ? u"\\" : u"") + plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  host::Reset();
  fuzz::Reader input(data, size);
  const std::u16string path = input.Text();
  const std::u16string more = input.Text();
  bool ok = false;
  const std::u16string result = Append(path, more, &ok);
  if (!ok) return 0;
  FUZZ_CHECK(!result.empty());
  FUZZ_CHECK(HasNoDotSegments(result));
  CheckStable(result);
  CheckParent(result);
  CheckPlainName(result, fuzz::UpToZero(more));
  return 0;
}
