// Host implementation of the program's own path (host/run.cpp gives it
// out) and of the system's folders, with Linux paths shown as drive Z: and
// resolved the way Wine resolves them, and of Wine's upper case of names.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"

namespace host {
namespace {

struct UpcasePair {
  char16_t unit, upper;
};
const UpcasePair kUpcase[] = {
#include "platform/host/upcase_table.inc"
};

// Every unit's upper case, made once from the pairs.
const std::vector<char16_t>& UpcaseTable() {
  static const std::vector<char16_t> table = [] {
    std::vector<char16_t> t(0x10000);
    for (std::size_t u = 0; u < t.size(); ++u) t[u] = static_cast<char16_t>(u);
    for (const UpcasePair& p : kUpcase) t[p.unit] = p.upper;
    return t;
  }();
  return table;
}

struct PathState {
  std::optional<std::u16string> moduleFileName;
  std::optional<std::u16string> systemDirectory;
  std::optional<std::u16string> windowsDirectory;
};

PathState& State() {
  static PathState state;
  return state;
}

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16(std::u16string* out, char32_t c) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

// The length of the UTF-8 sequence that starts with lead, 0 if none does.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

bool IsDriveZ(const std::u16string& path) {
  return path.size() >= 2 && (path[0] == u'Z' || path[0] == u'z') &&
         path[1] == u':';
}

// The entry of folder whose name is segment without regard to case, the
// first that the listing gives, as Wine takes it; empty when none is.
std::string EntryLike(const std::string& folder, const std::string& segment) {
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) return std::string();
  const std::u16string wanted = internal::Upper(FromUtf8(segment));
  std::string found;
  while (const dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (name != "." && name != ".." &&
        internal::Upper(FromUtf8(name)) == wanted) {
      found = name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Wine finds each segment of a path without regard to case when no entry
// has its exact name ("pkg\\x64\\" finds a folder "X64"), so the host does
// too. A path that exists as it is needs no search.
std::string ResolveCase(const std::string& path) {
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &st) == 0) return path;
  const bool absolute = path[0] == '/';
  std::string done = absolute ? "" : ".";
  std::size_t at = absolute ? 1 : 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(at, end - at);
    std::string next = done + "/" + segment;
    if (!segment.empty() && segment != "." && segment != ".." &&
        lstat(next.c_str(), &st) != 0) {
      const std::string like = EntryLike(done, segment);
      if (like.empty()) return path;  // nothing there: as it was asked
      next = done + "/" + like;
    }
    done = next;
    at = end + 1;
  }
  if (!absolute) done.erase(0, 2);  // the "./" put in front
  return done;
}

bool HasOtherDrive(const std::u16string& path) {
  return path.size() >= 2 && path[1] == u':' && !IsDriveZ(path);
}

}  // namespace

char16_t internal::Upcase(char16_t c) { return UpcaseTable()[c]; }

std::u16string internal::Upper(const std::u16string& name) {
  std::u16string upper(name);
  for (char16_t& c : upper) c = Upcase(c);
  return upper;
}
char16_t UpcaseUnit(char16_t c) { return internal::Upcase(c); }

std::string ToUtf8(const std::u16string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    const bool high = c >= 0xD800 && c < 0xDC00;
    if (high && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    AppendUtf8(&out, c);
  }
  return out;
}

std::u16string FromUtf8(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const int n = SequenceLength(lead);
    bool valid = n > 0 && i + n <= s.size();
    char32_t c = n == 1 ? lead : (lead & (0x7F >> n));
    for (int k = 1; valid && k < n; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    const bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
    const bool surrogate = c >= 0xD800 && c < 0xE000;
    if (!valid || overlong || surrogate || c > 0x10FFFF) {
      AppendUtf16(&out, 0xFFFD);
      i += 1;
    } else {
      AppendUtf16(&out, c);
      i += n;
    }
  }
  return out;
}

std::u16string ToWindowsPath(const std::string& hostPath) {
  std::u16string path = FromUtf8(hostPath);
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  return (!path.empty() && path[0] == u'\\') ? u"Z:" + path : path;
}

std::string ToHostPath(const std::u16string& windowsPath) {
  // "\\?\Z:\..." names the same file, with no segment changed on the way,
  // which the host changes none of anyway.
  const std::u16string verbatim = u"\\\\?\\";
  std::u16string path = windowsPath.compare(0, verbatim.size(), verbatim) == 0
                            ? windowsPath.substr(verbatim.size())
                            : windowsPath;
  if (HasOtherDrive(path)) return std::string();
  if (IsDriveZ(path)) {
    path.erase(0, 2);
    if (path.empty() || path[0] != u'\\') path.insert(0, 1, u'\\');
  }
  for (char16_t& c : path) {
    if (c == u'\\') c = u'/';
  }
  return ResolveCase(ToUtf8(path));
}

void SetModuleFileName(std::optional<std::u16string> path) {
  State().moduleFileName = std::move(path);
}

void SetSystemDirectory(std::optional<std::u16string> directory) {
  State().systemDirectory = std::move(directory);
}

void SetWindowsDirectory(std::optional<std::u16string> directory) {
  State().windowsDirectory = std::move(directory);
}

void internal::ResetPaths() { State() = PathState{}; }

std::u16string internal::ExecutablePath() {
  if (State().moduleFileName) return *State().moduleFileName;
  std::vector<char> target(4096);
  const ssize_t n = readlink("/proc/self/exe", target.data(), target.size());
  return n > 0 ? ToWindowsPath(std::string(target.data(), n)) : u"";
}

}  // namespace host

namespace platform {

bool GetSystemFolder(std::u16string* directory) {
  if (host::internal::CallFails(host::Op::kGetSystemFolder) ||
      !host::State().systemDirectory) {
    return false;
  }
  *directory = *host::State().systemDirectory;
  return true;
}

bool GetWindowsFolder(std::u16string* directory) {
  if (host::internal::CallFails(host::Op::kGetWindowsFolder) ||
      !host::State().windowsDirectory) {
    return false;
  }
  *directory = *host::State().windowsDirectory;
  return true;
}

}  // namespace platform
