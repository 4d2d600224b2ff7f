// What a name holds that a reader does not see, from Unicode's own list of
// such code points, and the paths of names that Windows could never list.

#include "preview/names.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "preview/words.h"

namespace {

struct Range {
  char32_t first, last;
};
const Range kInvisible[] = {
#include "preview/ignorable_table.inc"
};

struct SkeletonEntry {
  char32_t from;
  const char16_t* to;
};
const SkeletonEntry kSkeletons[] = {
#include "preview/skeleton_table.inc"
};

// U+F000 and the unit: how Windows' mount of a Linux file system (WSL's,
// and Cygwin's) keeps a character that no Windows name takes.
constexpr char16_t kPrivateUseBase = 0xF000;

std::u16string CodePoint(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return Widened(text);
}

}  // namespace

bool IsInvisible(char32_t c) {
  const Range* end = std::end(kInvisible);
  const Range* at = std::lower_bound(
      std::begin(kInvisible), end, c,
      [](const Range& r, char32_t value) { return r.last < value; });
  return at != end && at->first <= c;
}

std::u16string Skeleton(const std::u16string& name) {
  std::u16string out;
  for (std::size_t i = 0, units = 1; i < name.size(); i += units) {
    const char32_t c = CodePointAt(name, i, &units);
    const SkeletonEntry* end = std::end(kSkeletons);
    const SkeletonEntry* at = std::lower_bound(
        std::begin(kSkeletons), end, c,
        [](const SkeletonEntry& e, char32_t value) { return e.from < value; });
    out += at != end && at->from == c ? std::u16string(at->to)
                                      : name.substr(i, units);
  }
  return out;
}

InvisibleCharacters FindInvisibleCharacters(const std::u16string& name) {
  InvisibleCharacters found;
  for (std::size_t i = 0, units = 1; i < name.size(); i += units) {
    const char32_t c = CodePointAt(name, i, &units);
    if (!IsInvisible(c)) {
      found.visible += name.substr(i, units);
    } else {
      ++found.count;
      if (std::find(found.seen.begin(), found.seen.end(), c) ==
          found.seen.end()) {
        found.seen.push_back(c);
      }
    }
  }
  return found;
}

std::u16string DescribeInvisible(const InvisibleCharacters& invisible) {
  if (invisible.count == 0) return u"";
  std::u16string out = u"holds " +
                       Decimal(static_cast<long long>(invisible.count)) +
                       (invisible.count == 1 ? u" invisible character ("
                                             : u" invisible characters (");
  for (std::size_t i = 0; i < invisible.seen.size(); ++i) {
    out += (i > 0 ? u", " : u"") + CodePoint(invisible.seen[i]);
  }
  return out + u")";
}

std::u16string EntryPath(const std::u16string& folder,
                         const std::u16string& name) {
  std::u16string path = folder + name;
  for (std::size_t i = folder.size(); i < path.size(); ++i) {
    if (path[i] == u'\\') path[i] = kPrivateUseBase + u'\\';
  }
  return path;
}

std::u16string ListedName(const PatchEntry& entry) {
  return entry.fullPath.substr(entry.fullPath.size() - entry.lowerName.size());
}

std::u16string PatchPath(const PatchEntry& entry,
                         const std::u16string& package) {
  const std::size_t name = entry.fullPath.size() - entry.lowerName.size();
  return EntryPath(entry.fullPath.substr(package.size(), name - package.size()),
                   ListedName(entry));
}
