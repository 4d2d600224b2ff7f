// Host implementation of the file, current directory and directory search
// operations over the real Linux file system, seen as drive Z: the way Wine
// shows it: the same attributes, 8.3 short names, name matching and listing
// order, each recorded under Wine (tests/unit/files_test.cpp).

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace host {
namespace {

constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kArchive = 0x20;

struct Listed {
  std::u16string name;
  std::u16string upper;  // the name as names are compared
  std::uint32_t attributes;
  std::uint32_t reparseTag = 0;
};

struct Search {
  std::vector<Listed> entries;
  std::size_t next = 0;
};

struct FileState {
  std::map<platform::Handle, Search> searches;
  platform::Handle nextHandle = 0x10000;
  // Reparse tags that entries list with, by the entry's place: its
  // folder's canonical path and its name.
  std::map<std::string, std::uint32_t> reparseTags;
};

FileState& State() {
  static FileState state;
  return state;
}

using internal::Upcase;
using internal::Upper;

// A unit that may stand in an 8.3 name; the others become "_" in a short
// name. Recorded under Wine: space, + , ; = [ ] and anything past ASCII are
// out, ! # $ % & ' ( ) - @ ^ ` { } ~ _ are in.
bool IsShortNameUnit(char16_t c) {
  return c > 0x20 && c < 0x7F &&
         std::u16string_view(u"*?<>|\":/\\+,;=[].").find(c) ==
             std::u16string_view::npos;
}

// A name that is already a valid 8.3 name has no short name of its own:
// 1 to 8 units, optionally a dot and 1 to 3 more, every unit allowed.
bool IsShortName(const std::u16string& name) {
  if (name == u"." || name == u"..") return true;
  const std::size_t dot = name.find(u'.');
  const std::size_t base = std::min(dot, name.size());
  const std::size_t ext =
      dot == std::u16string::npos ? 0 : name.size() - dot - 1;
  if (base < 1 || base > 8 || ext > 3) return false;
  if (dot != std::u16string::npos && ext == 0) return false;  // "abc."
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i != dot && !IsShortNameUnit(name[i])) return false;
  }
  return true;
}

// A Linux name may hold units that no Windows name does: Wine keeps ":" and
// "\\" of them in a short name, and makes the others "_".
char16_t ShortNameUnit(char16_t c) {
  return IsShortNameUnit(c) || c == u':' || c == u'\\' ? Upcase(c) : u'_';
}

// The short name a long name gets, in the shape Wine gives it: four units of
// the name, "~" up to five, three hash characters, and the first three units
// of the last extension: "corefix.exe_old" -> "CORE~DT1.EXE". The hash is
// not Wine's; a search only ever matches on the extension here.
std::u16string MakeShortName(const std::u16string& name) {
  std::size_t ext = std::u16string::npos;  // a dot neither first nor last
  for (std::size_t i = 1; i + 1 < name.size(); ++i) {
    if (name[i] == u'.') ext = i;
  }
  std::u16string made;
  for (std::size_t i = 0; i < 4 && i < name.size() && i != ext; ++i) {
    made += ShortNameUnit(name[i]);
  }
  made.append(5 - made.size(), u'~');
  std::uint32_t hash = 2166136261u;
  for (char16_t c : name) hash = (hash ^ Upcase(c)) * 16777619u;
  static const char16_t kHashUnits[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  for (int shift : {10, 5, 0}) made += kHashUnits[(hash >> shift) & 0x1F];
  if (ext != std::u16string::npos) {
    made += u'.';
    for (std::size_t i = ext + 1; i < name.size() && i < ext + 4; ++i) {
      made += ShortNameUnit(name[i]);
    }
  }
  return made;
}

// "*" is any run of units, "?" exactly one; the whole name must match, with
// names compared in uppercase.
bool Glob(const char16_t* pattern, const char16_t* name) {
  const char16_t* star = nullptr;
  const char16_t* resume = nullptr;
  while (*name != 0) {
    if (*pattern == u'*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == u'?' || Upcase(*pattern) == Upcase(*name)) {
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

// A pattern that ends in ".*" also matches names without that dot, so "*.*"
// lists every entry.
bool GlobName(const std::u16string& pattern, const std::u16string& name) {
  if (pattern.empty()) return false;
  if (Glob(pattern.c_str(), name.c_str())) return true;
  const std::size_t n = pattern.size();
  return n >= 2 && pattern.compare(n - 2, 2, u".*") == 0 &&
         Glob(pattern.substr(0, n - 2).c_str(), name.c_str());
}

bool Matches(const std::u16string& pattern, const std::u16string& name) {
  return GlobName(pattern, name) ||
         (!IsShortName(name) && GlobName(pattern, MakeShortName(name)));
}

// The attributes Wine gives an entry, from what stat finds through links: a
// folder, and a link to one as a reparse point too; read-only without any
// write bit; a name starting with "." hidden. A link that leads nowhere is
// not listed at all. In a folder that may be read but not searched stat
// fails for every entry, and each lists as a plain file.
bool AttributesOf(const std::string& path, const std::u16string& name,
                  bool searchable, std::uint32_t* attributes) {
  struct stat st {};
  struct stat link {};
  const bool found = stat(path.c_str(), &st) == 0;
  if (!found && searchable && lstat(path.c_str(), &link) == 0 &&
      S_ISLNK(link.st_mode)) {
    return false;
  }
  std::uint32_t a = kArchive;
  if (found && S_ISDIR(st.st_mode)) {
    a = platform::kFileAttributeDirectory;
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      a |= platform::kFileAttributeReparsePoint;
    }
  }
  if (found && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    a |= kReadOnly;
  if (name[0] == u'.' && name != u"." && name != u"..") a |= kHidden;
  *attributes = a;
  return true;
}

// "." and ".." first, then by name in uppercase, ties by the exact units.
bool ListsBefore(const Listed& x, const Listed& y) {
  const bool xDots = x.name == u"." || x.name == u"..";
  const bool yDots = y.name == u"." || y.name == u"..";
  if (xDots != yDots) return xDots;
  if (x.upper != y.upper) return x.upper < y.upper;
  return x.name < y.name;
}

// The place of an entry by which a reparse tag is set: its folder's
// canonical path, whatever the path that names the folder, and its name.
std::string PlaceOf(const std::string& folder, const std::string& name) {
  std::error_code error;
  const std::filesystem::path canonical =
      std::filesystem::canonical(folder, error);
  return (error ? std::filesystem::path(folder) : canonical).string() + "/" +
         name;
}

// The place of the entry at path (a Windows path); empty for a path with
// no folder.
std::string PlaceOfPath(const std::u16string& path) {
  const std::string hostPath = ToHostPath(path);
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return std::string();
  const std::string folder = slash == 0 ? "/" : hostPath.substr(0, slash);
  return PlaceOf(folder, hostPath.substr(slash + 1));
}

// The entries of folder that pattern matches, in listing order. False when
// the folder cannot be listed.
bool List(const std::string& folder, const std::u16string& pattern,
          std::vector<Listed>* entries) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  const bool searchable = access(folder.c_str(), X_OK) == 0;
  while (const dirent* d = readdir(dir)) {
    const std::u16string name = FromUtf8(d->d_name);
    std::uint32_t attributes = 0;
    if (!Matches(pattern, name) || !AttributesOf(folder + "/" + d->d_name, name,
                                                 searchable, &attributes)) {
      continue;
    }
    std::uint32_t tag = 0;
    if (!State().reparseTags.empty()) {
      const auto it = State().reparseTags.find(PlaceOf(folder, d->d_name));
      if (it != State().reparseTags.end()) {
        attributes |= platform::kFileAttributeReparsePoint;
        tag = it->second;
      }
    }
    entries->push_back({name, Upper(name), attributes, tag});
  }
  closedir(dir);
  std::sort(entries->begin(), entries->end(), ListsBefore);
  return true;
}

void Fill(const Listed& listed, platform::FindEntry* entry) {
  entry->attributes = listed.attributes;
  entry->reparseTag = listed.reparseTag;  // Wine's 0, for its links too
  text::Copy(entry->name, platform::kMaxPath, listed.name.c_str());
}

}  // namespace

bool internal::NameMatches(const std::u16string& pattern,
                           const char16_t* name) {
  return Matches(pattern, name);
}

std::u16string ShortName(const std::u16string& name) {
  return IsShortName(name) ? std::u16string() : MakeShortName(name);
}

void internal::ResetFiles() {
  // Searches the logic left open are its own leak; a reset forgets them.
  State().searches.clear();
  State().reparseTags.clear();
}

void SetReparsePoint(const std::u16string& path, std::uint32_t tag) {
  const std::string place = PlaceOfPath(path);
  if (!place.empty()) State().reparseTags[place] = tag;
}

std::uint32_t internal::ReparseTagAt(const std::u16string& path) {
  const auto found = State().reparseTags.find(PlaceOfPath(path));
  return found == State().reparseTags.end() ? 0 : found->second;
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

bool PathExists(const char16_t* path) {
  if (CallFails(Op::kPathExists)) return false;
  const std::string hostPath = host::ToHostPath(path);
  struct stat st {};
  return !hostPath.empty() && stat(hostPath.c_str(), &st) == 0;
}

bool ChangeCurrentDirectory(const char16_t* path) {
  if (CallFails(Op::kChangeCurrentDirectory)) return false;
  const std::string hostPath = host::ToHostPath(path);
  return !hostPath.empty() && chdir(hostPath.c_str()) == 0;
}

Handle FindFirstEntry(const char16_t* pattern, FindEntry* entry) {
  if (CallFails(Op::kFindFirstEntry)) return kNoHandle;
  const std::u16string full(pattern);
  const std::size_t slash = full.rfind(u'\\');
  std::string folder = ".";
  if (slash != std::u16string::npos) {
    folder = host::ToHostPath(full.substr(0, slash + 1));
  }
  const std::u16string namePattern =
      slash == std::u16string::npos ? full : full.substr(slash + 1);
  host::Search search;
  if (folder.empty() || !host::List(folder, namePattern, &search.entries) ||
      search.entries.empty()) {
    return kNoHandle;
  }
  host::Fill(search.entries[search.next++], entry);
  const Handle h = host::State().nextHandle++;
  host::State().searches.emplace(h, std::move(search));
  return h;
}

bool FindNextEntry(Handle search, FindEntry* entry) {
  if (CallFails(Op::kFindNextEntry)) return false;
  auto it = host::State().searches.find(search);
  if (it == host::State().searches.end()) return false;
  host::Search& s = it->second;
  if (s.next >= s.entries.size()) return false;
  host::Fill(s.entries[s.next++], entry);
  return true;
}

void EndFind(Handle search) { host::State().searches.erase(search); }

}  // namespace platform
