// Host implementation of the file, current directory and directory search
// operations over the real Linux file system, seen as drive Z:.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace host {
namespace {

// One listed entry; its name is held, zero-ended, in the search's names.
struct Listed {
  std::uint64_t key;  // the first four units, case folded, see Key
  std::uint32_t attributes;
  std::uint32_t offset;
  std::uint16_t length;
  std::uint8_t rank;  // ".", ".." or any other name, see Rank
};

// The entries are kept small and their names back to back, so sorting moves
// 24 bytes an entry rather than a whole FindEntry, and the buffers of an
// ended search serve the next one.
struct Search {
  std::u16string names;
  std::vector<Listed> entries;
  std::size_t next = 0;
};

struct FileState {
  std::map<platform::Handle, Search> searches;
  platform::Handle nextHandle = 0x10000;
  Search spare;  // emptied, keeping its capacity
  // PathFileExistsW and both SetCurrentDirectoryW calls of each folder that
  // the collection enters name the same path; its host form is made once.
  std::u16string lastWindowsPath;
  std::string lastHostPath;
};

FileState& State() {
  static FileState state;
  return state;
}

// Windows matches names without regard to case for every cased letter; this
// folds the scripts that patch names are written in (Latin-1, Greek, Cyrillic
// and ASCII), which is all that the collection's patterns can tell apart.
char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
    return static_cast<char16_t>(c - 0x20);
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
    return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

// "*" is any run of units, "?" exactly one; the whole name must match.
bool Glob(const char16_t* pattern, const char16_t* name) {
  const char16_t* star = nullptr;
  const char16_t* resume = nullptr;
  while (*name != 0) {
    if (*pattern == u'*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == u'?' || FoldCase(*pattern) == FoldCase(*name)) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == u'*') ++pattern;
  return *pattern == 0;
}

// A pattern of one or more "*" and nothing else; an empty one matches only
// an empty name.
bool OnlyStars(const std::u16string& pattern) {
  return !pattern.empty() &&
         pattern.find_first_not_of(u'*') == std::u16string::npos;
}

// One leading "*" and then units without wildcards: what such a pattern
// matches is exactly the names that end in those units.
bool IsSuffixPattern(const std::u16string& pattern) {
  return pattern.size() > 1 && pattern[0] == u'*' &&
         pattern.find_first_of(u"*?", 1) == std::u16string::npos;
}

bool EndsWithFolded(const char16_t* name, std::size_t length,
                    const std::u16string& suffix) {
  if (length < suffix.size()) return false;
  const char16_t* tail = name + (length - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (FoldCase(tail[i]) != FoldCase(suffix[i])) return false;
  }
  return true;
}

// A pattern that ends in ".*" also matches names without that dot, so "*.*"
// finds every entry, as on Windows. Prepared once per search: the cut pattern
// is made once, and the common shapes ("*.*", "*.exe") skip the general
// matching, which costs most of a listing's own time.
class NameMatcher {
 public:
  explicit NameMatcher(const std::u16string& pattern) : pattern_(pattern) {
    const std::size_t n = pattern.size();
    cut_ = n >= 2 && pattern.compare(n - 2, 2, u".*") == 0;
    if (cut_) stem_ = pattern.substr(0, n - 2);
    everything_ = OnlyStars(pattern) || (cut_ && OnlyStars(stem_));
    if (!cut_ && IsSuffixPattern(pattern)) suffix_ = pattern.substr(1);
  }
  bool Matches(const char16_t* name, std::size_t length) const {
    if (everything_) return true;
    if (!suffix_.empty()) return EndsWithFolded(name, length, suffix_);
    return Glob(pattern_.c_str(), name) || (cut_ && Glob(stem_.c_str(), name));
  }

 private:
  std::u16string pattern_, stem_, suffix_;
  bool cut_ = false, everything_ = false;
};

// "." first, ".." next, then every other name.
std::uint8_t Rank(const char16_t* n) {
  if (n[0] != u'.' || (n[1] != 0 && (n[1] != u'.' || n[2] != 0))) return 2;
  return n[1] == 0 ? 0 : 1;
}

// The first four units of a name, case folded, as one number that orders
// like them: an earlier unit in higher bits, and the end of a shorter name as
// 0, below any unit.
std::uint64_t Key(const char16_t* name) {
  std::uint64_t key = 0;
  for (int i = 0; i < 4; ++i) {
    key = key << 16 | FoldCase(*name);
    if (*name != 0) ++name;
  }
  return key;
}

// The first difference of two zero-ended names, each unit passed through
// fold; the end of a name comes before any unit.
template <typename Fold>
int Compare(const char16_t* a, const char16_t* b, Fold fold) {
  while (*a != 0 && fold(*a) == fold(*b)) {
    ++a;
    ++b;
  }
  return static_cast<int>(fold(*a)) - static_cast<int>(fold(*b));
}

// The listing order of the host: "." and ".." first, then by name with case
// folded (and by the exact units where that ties), as NTFS lists a folder.
// Linux gives no stable order of its own.
struct ListsBefore {
  const char16_t* names;
  bool operator()(const Listed& x, const Listed& y) const {
    if (x.rank != y.rank) return x.rank < y.rank;
    if (x.key != y.key) return x.key < y.key;
    const char16_t* a = names + x.offset;
    const char16_t* b = names + y.offset;
    const int folded = Compare(a, b, FoldCase);
    if (folded != 0) return folded < 0;
    return Compare(a, b, [](char16_t c) { return c; }) < 0;
  }
};

// The directory bit follows symbolic links, as Windows follows directory
// links; a dangling link lists as a file.
std::uint32_t AttributesOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return platform::kFileAttributeDirectory;
  }
  return 0x80;  // FILE_ATTRIBUTE_NORMAL
}

// One folder's listing and what stat of its entries would find.
class Lister {
 public:
  Lister(const std::string& folder, const std::u16string& pattern)
      : folder_(folder), matcher_(pattern) {}
  bool List(Search* search);

 private:
  void Take(const dirent64* d, Search* search);
  bool ToUtf16(const char* utf8, std::size_t* length);
  std::uint32_t Attributes(const dirent64* d);

  const std::string& folder_;
  NameMatcher matcher_;
  char16_t name_[platform::kMaxPath] = {};
  int searchable_ = -1;  // not yet asked
};

// The name in name_; false when it does not fit kMaxPath units with its zero.
// Most names are ASCII, whose units are its bytes.
bool Lister::ToUtf16(const char* utf8, std::size_t* length) {
  std::size_t n = 0;
  for (; utf8[n] != 0; ++n) {
    if (static_cast<unsigned char>(utf8[n]) >= 0x80) break;
    if (n + 1 >= platform::kMaxPath) return false;
    name_[n] = static_cast<char16_t>(utf8[n]);
  }
  if (utf8[n] != 0) {
    const std::u16string wide = FromUtf8(utf8);
    if (wide.size() >= platform::kMaxPath) return false;
    n = wide.size();
    std::copy(wide.begin(), wide.end(), name_);
  }
  name_[n] = 0;
  *length = n;
  return true;
}

// The listing's type is what stat would find for anything but a link (or an
// untyped entry), provided stat can reach the entry at all: in a folder that
// may be read but not searched every stat fails and every entry is a file.
std::uint32_t Lister::Attributes(const dirent64* d) {
  if (searchable_ < 0) {
    searchable_ = faccessat(AT_FDCWD, folder_.c_str(), X_OK, AT_EACCESS) == 0;
  }
  const bool typed = d->d_type != DT_LNK && d->d_type != DT_UNKNOWN;
  if (typed && searchable_ == 1 &&
      folder_.size() + 1 + std::strlen(d->d_name) < PATH_MAX) {
    return d->d_type == DT_DIR ? platform::kFileAttributeDirectory : 0x80;
  }
  return AttributesOf(folder_ + "/" + d->d_name);
}

void Lister::Take(const dirent64* d, Search* search) {
  std::size_t length = 0;
  if (!ToUtf16(d->d_name, &length) || !matcher_.Matches(name_, length)) {
    return;
  }
  const Listed listed{Key(name_), Attributes(d),
                      static_cast<std::uint32_t>(search->names.size()),
                      static_cast<std::uint16_t>(length), Rank(name_)};
  search->names.append(name_, length + 1);
  search->entries.push_back(listed);
}

// Reads the folder as readdir would (the same system call, deleted entries
// skipped), without the stat that opendir makes and its buffer.
bool Lister::List(Search* search) {
  const int fd =
      open(folder_.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(dirent64) char buffer[32768];
  ssize_t n = 0;
  while ((n = getdents64(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
      at += d->d_reclen;
      if (d->d_ino != 0) Take(d, search);
    }
  }
  close(fd);
  std::sort(search->entries.begin(), search->entries.end(),
            ListsBefore{search->names.data()});
  return true;
}

void Fill(const Search& search, const Listed& listed,
          platform::FindEntry* entry) {
  const char16_t* name = search.names.data() + listed.offset;
  entry->attributes = listed.attributes;
  std::copy(name, name + listed.length, entry->name);
  std::fill(entry->name + listed.length, entry->name + platform::kMaxPath,
            u'\0');
}

Search TakeSpare() {
  Search search;
  search.names.swap(State().spare.names);
  search.entries.swap(State().spare.entries);
  return search;
}

void KeepSpare(Search* search) {
  search->names.clear();
  search->entries.clear();
  State().spare.names.swap(search->names);
  State().spare.entries.swap(search->entries);
}

// host::ToHostPath of path, which depends on nothing else.
const std::string& HostPath(const char16_t* path) {
  FileState& state = State();
  if (state.lastWindowsPath != path) {
    state.lastWindowsPath = path;
    state.lastHostPath = ToHostPath(state.lastWindowsPath);
  }
  return state.lastHostPath;
}

}  // namespace

bool internal::NameMatches(const std::u16string& pattern,
                           const char16_t* name) {
  return NameMatcher(pattern).Matches(name, text::Length(name));
}

void internal::ResetFiles() {
  // Searches the logic left open are its own leak; a reset forgets them.
  State().searches.clear();
}

int OpenSearches() { return static_cast<int>(State().searches.size()); }

std::u16string CurrentDirectory() {
  std::vector<char> buffer(8192);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return u"";
  return ToWindowsPath(buffer.data());
}

}  // namespace host

namespace platform {

using host::Op;
using host::internal::CallFails;

bool PathFileExistsW(const char16_t* path) {
  if (CallFails(Op::kPathFileExistsW)) return false;
  const std::string& hostPath = host::HostPath(path);
  struct stat st {};
  return !hostPath.empty() && stat(hostPath.c_str(), &st) == 0;
}

bool SetCurrentDirectoryW(const char16_t* path) {
  if (CallFails(Op::kSetCurrentDirectoryW)) return false;
  const std::string& hostPath = host::HostPath(path);
  return !hostPath.empty() && chdir(hostPath.c_str()) == 0;
}

Handle FindFirstFileExW(const char16_t* pattern, FindEntry* entry) {
  if (CallFails(Op::kFindFirstFileExW)) return kNoHandle;
  const std::u16string full(pattern);
  const std::size_t slash = full.rfind(u'\\');
  std::string folder = ".";
  if (slash != std::u16string::npos) {
    folder = host::ToHostPath(full.substr(0, slash + 1));
  }
  host::Search search = host::TakeSpare();
  const std::u16string namePattern =
      slash == std::u16string::npos ? full : full.substr(slash + 1);
  if (folder.empty() || !host::Lister(folder, namePattern).List(&search) ||
      search.entries.empty()) {
    host::KeepSpare(&search);
    return kNoHandle;
  }
  host::Fill(search, search.entries[search.next++], entry);
  const Handle h = host::State().nextHandle++;
  host::State().searches.emplace(h, std::move(search));
  return h;
}

bool FindNextFileW(Handle search, FindEntry* entry) {
  if (CallFails(Op::kFindNextFileW)) return false;
  auto it = host::State().searches.find(search);
  if (it == host::State().searches.end()) return false;
  host::Search& s = it->second;
  if (s.next >= s.entries.size()) return false;
  host::Fill(s, s.entries[s.next++], entry);
  return true;
}

void FindClose(Handle search) {
  auto it = host::State().searches.find(search);
  if (it == host::State().searches.end()) return;
  host::KeepSpare(&it->second);
  host::State().searches.erase(it);
}

}  // namespace platform
