// Host implementation of the file, current directory and directory search
// operations over the real Linux file system, seen as drive Z:.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace host {
namespace {

struct Search {
  std::vector<platform::FindEntry> entries;
  std::size_t next = 0;
};

struct FileState {
  std::map<platform::Handle, Search> searches;
  platform::Handle nextHandle = 0x10000;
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

std::u16string Folded(const char16_t* name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = FoldCase(c);
  return folded;
}

// The listing order of the host: "." and ".." first, then by name with case
// folded (and by the exact units where that ties), as NTFS lists a folder.
// Linux gives no stable order of its own.
bool ListsBefore(const platform::FindEntry& a, const platform::FindEntry& b) {
  auto rank = [](const char16_t* n) {
    return text::Equal(n, u".") ? 0 : text::Equal(n, u"..") ? 1 : 2;
  };
  if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
  const std::u16string fa = Folded(a.name), fb = Folded(b.name);
  return fa != fb ? fa < fb : std::u16string(a.name) < std::u16string(b.name);
}

// The directory bit follows symbolic links, as Windows follows directory
// links; a dangling link lists as a file.
std::uint32_t AttributesOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return platform::kFileAttributeDirectory;
  }
  return 0x80;  // FILE_ATTRIBUTE_NORMAL
}

bool List(const std::string& folder, const std::u16string& pattern,
          std::vector<platform::FindEntry>* entries) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* d = readdir(dir)) {
    const std::u16string name = FromUtf8(d->d_name);
    if (name.size() >= platform::kMaxPath ||
        !internal::NameMatches(pattern, name.c_str())) {
      continue;
    }
    platform::FindEntry entry{};
    entry.attributes = AttributesOf(folder + "/" + d->d_name);
    text::Copy(entry.name, platform::kMaxPath, name.c_str());
    entries->push_back(entry);
  }
  closedir(dir);
  std::sort(entries->begin(), entries->end(), ListsBefore);
  return true;
}

}  // namespace

// A pattern that ends in ".*" also matches names without that dot, so "*.*"
// finds every entry, as on Windows.
bool internal::NameMatches(const std::u16string& pattern,
                           const char16_t* name) {
  if (Glob(pattern.c_str(), name)) return true;
  const std::size_t n = pattern.size();
  return n >= 2 && pattern.compare(n - 2, 2, u".*") == 0 &&
         Glob(pattern.substr(0, n - 2).c_str(), name);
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
  const std::string hostPath = host::ToHostPath(path);
  struct stat st {};
  return !hostPath.empty() && stat(hostPath.c_str(), &st) == 0;
}

bool SetCurrentDirectoryW(const char16_t* path) {
  if (CallFails(Op::kSetCurrentDirectoryW)) return false;
  const std::string hostPath = host::ToHostPath(path);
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
  host::Search search;
  const std::u16string namePattern =
      slash == std::u16string::npos ? full : full.substr(slash + 1);
  if (folder.empty() || !host::List(folder, namePattern, &search.entries) ||
      search.entries.empty()) {
    return kNoHandle;
  }
  *entry = search.entries[search.next++];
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
  *entry = s.entries[s.next++];
  return true;
}

void FindClose(Handle search) { host::State().searches.erase(search); }

}  // namespace platform
