// The package folder that a request names, resolved as the user meant it.

#include "preview/package_folder.h"

#include "collect/scan.h"
#include "launcher/patch_launcher.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/tools.h"
#include "probe/edition.h"

namespace {

// The entry of path (no final backslash) in the folder that holds it.
bool EntryOf(const std::u16string& path, platform::FindEntry* entry) {
  const platform::Handle search = platform::FindFirstEntry(path.c_str(), entry);
  if (search == platform::kNoHandle) return false;
  platform::EndFind(search);
  return true;
}

// Why full (ending in "\") is not a package folder that the user may have
// meant: a file, or a patch folder of a package; empty when it may be one.
std::u16string NotAPackage(const std::u16string& given,
                           const std::u16string& full) {
  platform::FindEntry entry{};
  const std::u16string path = full.substr(0, full.size() - 1);
  if (EntryOf(path, &entry) && !scan::IsFolder(entry)) {
    return given +
           u": is a file, not a package folder: give the folder that holds "
           u"PatchLauncher.exe beside its x64, x86 and Common folders";
  }
  const std::size_t slash = path.rfind(u'\\');
  if (slash == std::u16string::npos) return u"";
  const std::u16string name = text::LowerAscii(path.substr(slash + 1));
  const std::u16string parent = path.substr(0, slash + 1);
  bool patchFolder = false;
  for (const char16_t* folder : {kX64Folder, kX86Folder, kCommonFolder}) {
    patchFolder = patchFolder || name == text::LowerAscii(FolderName(folder));
  }
  if (patchFolder && EntryOf(parent + kLauncherFileName, &entry)) {
    return given + u": is the package's " + path.substr(slash + 1) +
           u" folder, not a package: its package is " + parent;
  }
  return u"";
}

}  // namespace

bool PackageFolder(const std::u16string& given, std::u16string* folder,
                   std::u16string* error) {
  if (given.empty()) {
    std::u16string own;
    const std::size_t slash =
        platform::GetProgramPath(&own) ? own.rfind(u'\\') : own.npos;
    if (slash == own.npos) {
      *error = u"the program's own folder cannot be had";
      return false;
    }
    *folder = own.substr(0, slash + 1);
    return true;
  }
  std::u16string full;
  if (!platform::GetFullPath(given.c_str(), &full)) full.clear();
  if (!full.empty() && full.back() != u'\\') full += u'\\';
  const std::u16string notAPackage =
      full.empty() ? u"" : NotAPackage(given, full);
  if (!notAPackage.empty()) {
    *error = notAPackage;
    return false;
  }
  if (full.empty() || !platform::PathExists(full.c_str())) {
    *error = given + u": no such folder";
    return false;
  }
  *folder = full;
  return true;
}

// A folder with none of the package's patch folders is no package: a copy
// of this program kept alone, say, which would verify nothing anywhere.
bool HoldsAPatchFolder(const std::u16string& package, std::u16string* error) {
  for (const char16_t* folder : {kX64Folder, kX86Folder, kCommonFolder}) {
    if (platform::PathExists((package + folder).c_str())) return true;
  }
  *error = package +
           u": no x64, x86 or Common folder here, so no package: give the "
           u"package folder (the one that holds PatchLauncher.exe beside "
           u"them)";
  return false;
}
