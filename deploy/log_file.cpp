// Where PatchDeploy's log goes, who may write there, and its writing.

#include "deploy/log_file.h"

#include <vector>

#include "platform/tools.h"
#include "preview/words.h"

namespace {

// The rights on a folder by which someone can put a file there or replace
// one: add a file or a folder (FILE_ADD_FILE, FILE_ADD_SUBDIRECTORY),
// delete or rename an entry (FILE_DELETE_CHILD), and the rights that give
// every other: DELETE, WRITE_DAC, WRITE_OWNER, GENERIC_WRITE, GENERIC_ALL.
constexpr std::uint32_t kFolderRights =
    0x2 | 0x4 | 0x40 | 0x10000 | 0x40000 | 0x80000 | 0x40000000 | 0x10000000;
// On a folder above: those by which a folder below it can be taken away
// and another put in its place (a link, say). Adding one is harmless.
constexpr std::uint32_t kAncestorRights =
    0x40 | 0x10000 | 0x40000 | 0x80000 | 0x10000000;

constexpr long kErrorPathNotFound = 3;
constexpr long kErrorAlreadyExists = 183;

bool IsTrusted(platform::Trustee t, platform::Trustee owner) {
  using platform::Trustee;
  switch (t) {
    case Trustee::kSystem:
    case Trustee::kAdministrators:
    case Trustee::kTrustedInstaller:
    case Trustee::kOwnAccount:
    // CREATOR OWNER stands in inherited entries only; it grants nothing.
    case Trustee::kCreatorOwner:
      return true;
    case Trustee::kOwnerRights:
      return IsTrusted(owner, owner);
    default:
      return false;
  }
}

// The length of a path's root: "C:\\" or "\\\\server\\share\\"; 0 for
// none.
std::size_t RootLength(const std::u16string& path) {
  if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\') return 3;
  if (path.compare(0, 2, u"\\\\") != 0) return 0;
  const std::size_t server = path.find(u'\\', 2);
  const std::size_t share =
      server == std::u16string::npos ? server : path.find(u'\\', server + 1);
  return share == std::u16string::npos ? path.size() : share + 1;
}

// The folder that holds the entry at path, a root keeping its backslash;
// empty for a root or a path without one.
std::u16string Parent(const std::u16string& path) {
  const std::size_t root = RootLength(path);
  const std::size_t slash = path.rfind(u'\\');
  if (root == 0 || path.size() <= root || slash == std::u16string::npos) {
    return u"";
  }
  return slash + 1 <= root ? path.substr(0, root) : path.substr(0, slash);
}

// The folders from the log's own up to its root, as full paths.
std::vector<std::u16string> FolderChain(const std::u16string& folder) {
  std::vector<std::u16string> chain{folder};
  for (std::u16string f = Parent(folder); !f.empty(); f = Parent(f)) {
    chain.push_back(f);
  }
  return chain;
}

std::u16string Refused(const std::u16string& folder, bool ancestor) {
  return u"the log is refused: " +
         (ancestor ? u"the folder " + folder +
                         u", above its own, lets others than the "
                         u"administrators replace what it holds"
                   : u"its folder " + folder +
                         u" lets others than the administrators write "
                         u"there") +
         u"; give --log a file in a folder that only the administrators may "
         u"write, or leave it out for the default";
}

// The folder there, made with the administrators' rights only when it is
// missing, and then looked at: false, with error, when it cannot be made or
// read, or others may write it.
bool SafeFolder(const std::u16string& folder, bool ancestor,
                std::u16string* error) {
  platform::FolderSecurity security{};
  long status = platform::ReadFolderSecurity(folder.c_str(), &security);
  if (status == platform::kErrorFileNotFound || status == kErrorPathNotFound) {
    long made = 0;
    if (!platform::CreateAdministratorsFolder(folder.c_str(), &made) &&
        made != kErrorAlreadyExists) {
      *error = u"the log's folder " + folder + u" cannot be made (status " +
               Decimal(made) + u")";
      return false;
    }
    status = platform::ReadFolderSecurity(folder.c_str(), &security);
  }
  if (status != platform::kErrorSuccess) {
    *error = u"who may write the folder " + folder +
             u" cannot be read (status " + Decimal(status) +
             u"), so the log is not written there";
    return false;
  }
  if (OthersMayWrite(security, ancestor)) {
    *error = Refused(folder, ancestor);
    return false;
  }
  return true;
}

}  // namespace

bool OthersMayWrite(const platform::FolderSecurity& security, bool ancestor) {
  // An owner may always change the rights; a null DACL gives all to all.
  if (!IsTrusted(security.owner, security.owner) || !security.hasDacl) {
    return true;
  }
  const std::uint32_t rights = ancestor ? kAncestorRights : kFolderRights;
  for (const platform::AccessEntry& e : security.entries) {
    if (e.allows && !e.inheritOnly && (e.mask & rights) != 0 &&
        !IsTrusted(e.trustee, security.owner)) {
      return true;
    }
  }
  return false;
}

bool PrepareLogPlace(const std::u16string& given, std::u16string* path,
                     std::u16string* error) {
  if (given.empty()) {
    std::u16string windows;
    if (!platform::GetWindowsFolder(&windows)) {
      *error = u"the Windows folder cannot be had, where the log goes";
      return false;
    }
    *path = windows + u"\\" + kDefaultLogFolder + u"\\" + kDefaultLogName;
  } else if (!platform::GetFullPath(given.c_str(), path)) {
    *error = u"the log's path cannot be formed from " + given;
    return false;
  }
  const std::u16string folder = Parent(*path);
  if (folder.empty() || path->back() == u'\\') {
    *error = u"the log " + *path + u" names no file";
    return false;
  }
  // From the root down, so that nothing is made below a folder that others
  // may replace.
  const std::vector<std::u16string> chain = FolderChain(folder);
  for (std::size_t i = chain.size(); i-- > 0;) {
    if (!SafeFolder(chain[i], i > 0, error)) return false;
  }
  return true;
}

std::u16string RotatedName(const std::u16string& path) {
  const std::u16string log = u".log";
  if (path.size() > log.size() &&
      platform::UpcaseFileName(path.substr(path.size() - log.size())) ==
          platform::UpcaseFileName(log)) {
    return path.substr(0, path.size() - 1) + u"_";
  }
  return path + u".lo_";
}

std::uint64_t Utf8Size(const std::u16string& text) {
  std::uint64_t size = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      size += 1;
    } else if (c < 0x800) {
      size += 2;
    } else if (IsHighSurrogate(c) && i + 1 < text.size() &&
               IsLowSurrogate(text[i + 1])) {
      size += 4;
      ++i;
    } else {
      size += 3;
    }
  }
  return size;
}

bool AppendToLog(const std::u16string& path, const std::u16string& text,
                 std::u16string* error) {
  std::uint64_t size = 0;
  long status = 0;
  platform::Handle file = platform::OpenLogFile(path.c_str(), &size, &status);
  if (file != platform::kNoHandle && size > 0 &&
      size + Utf8Size(text) > kMaxLogBytes) {
    platform::CloseLogFile(file);
    // Not rotated (a reader that holds the old part open, say): the log
    // goes on growing rather than lose this run.
    platform::RenameReplacing(path.c_str(), RotatedName(path).c_str());
    file = platform::OpenLogFile(path.c_str(), &size, &status);
  }
  if (file == platform::kNoHandle) {
    *error = u"the log " + path + u" cannot be opened (status " +
             Decimal(status) +
             u"; a link or a file of two names there is not written)";
    return false;
  }
  const bool written =
      platform::AppendToLogFile(file, (size == 0 ? u"\uFEFF" : u"") + text);
  platform::CloseLogFile(file);
  if (!written) *error = u"the log " + path + u" cannot be written";
  return written;
}
