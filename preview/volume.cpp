// Where the package lies, where that changes what the launcher does: a
// network share or drive (package_on_network), a volume that lists names in
// the order they were written (volume_unsorted).

#include "preview/volume.h"

#include "platform/text.h"
#include "platform/tools.h"

namespace {

const char16_t* const kWrittenOrderFileSystems[] = {u"FAT", u"FAT32", u"exFAT"};

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Whether a server's name begins at unit at: anything but a separator.
bool HasServerAt(const std::u16string& path, std::size_t at) {
  return path.size() > at && !IsSeparator(path[at]);
}

const char16_t kUncMessage[] =
    u"the package lies on a network share (a UNC path): Windows' cmd takes "
    u"no UNC folder as its current one, so each patch starts in the Windows "
    u"folder, not in the folder the launcher made current; copy the package "
    u"to a local folder first";

// A drive letter that the user mapped belongs to the user's unelevated
// logon; the elevated launcher has its own, where the letter is missing
// unless EnableLinkedConnections links the two.
const char16_t kNetworkDriveMessage[] =
    u"the package lies on a network drive: a drive that the user mapped is "
    u"not seen by the launcher, which runs elevated, unless the machine "
    u"links elevated and unelevated connections (EnableLinkedConnections), "
    u"so the launcher may find nothing and end without a word, while an "
    u"unelevated program such as this preview sees every file; copy the "
    u"package to a local folder first";

std::u16string UnsortedMessage(const VolumeFacts& facts) {
  return u"the package's volume is " + facts.fileSystem +
         u", which lists a folder's names in the order they were written, "
         u"not sorted as NTFS lists them: the patches run in the "
         u"order of this copy's folder entries, and a copy elsewhere may run "
         u"them in another order; " +
         (facts.listsInVolumeOrder
              ? u"the plan lists this copy's own order, as the launcher "
                u"runs them from here"
              : u"the plan lists NTFS's order (this preview sorts the names "
                u"as NTFS does), which need not be this copy's");
}

}  // namespace

bool IsUncPath(const std::u16string& path) {
  if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1])) {
    return false;
  }
  // \\?\ and \\.\ begin a device path, which names a share only through
  // its UNC device: \\?\C:\ and \\?\Volume{...}\ are local volumes.
  const bool device = (path[2] == u'?' || path[2] == u'.') &&
                      (path.size() == 3 || IsSeparator(path[3]));
  if (!device) return HasServerAt(path, 2);
  return path.size() > 7 &&
         text::LowerAscii(path.substr(4, 3)) == std::u16string(u"unc") &&
         IsSeparator(path[7]) && HasServerAt(path, 8);
}

bool ListsInWrittenOrder(const std::u16string& fileSystem) {
  for (const char16_t* name : kWrittenOrderFileSystems) {
    if (text::EqualIgnoringAsciiCase(fileSystem.c_str(), name)) return true;
  }
  return false;
}

VolumeFacts ReadVolumeFacts(const std::u16string& package) {
  VolumeFacts facts;
  facts.networkDrive = platform::IsOnNetworkDrive(package.c_str());
  if (!platform::GetFileSystemName(package.c_str(), &facts.fileSystem)) {
    facts.fileSystem.clear();
  }
  facts.listsInVolumeOrder = platform::ListsInVolumeOrder();
  return facts;
}

void AddVolumeFindings(const std::u16string& package, const VolumeFacts& facts,
                       std::vector<Finding>* findings) {
  // A share is a network drive too; its own message says more.
  if (IsUncPath(package)) {
    findings->push_back({Code::kPackageOnNetwork, u"", kUncMessage});
  } else if (facts.networkDrive == 1) {
    findings->push_back({Code::kPackageOnNetwork, u"", kNetworkDriveMessage});
  }
  if (ListsInWrittenOrder(facts.fileSystem)) {
    findings->push_back({Code::kVolumeUnsorted, u"", UnsortedMessage(facts)});
  }
}

void AddVolumeFindings(const std::u16string& package,
                       std::vector<Finding>* findings) {
  AddVolumeFindings(package, ReadVolumeFacts(package), findings);
}

bool PatchesStartInWindowsFolder(const Plan& plan) {
  return !plan.startFolder.empty() && IsUncPath(plan.package);
}
