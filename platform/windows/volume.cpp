// Windows implementation of the tools' volume operations: the drive type and
// the file system of the volume a folder lies on.

#include <vector>

#include "platform/tools.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

// GetDriveTypeW and GetVolumeInformationW take the root of a volume, final
// backslash included; of a folder below a root GetDriveTypeW answers
// DRIVE_NO_ROOT_DIR. Nor is the root always the drive letter's: a volume
// mounted in a folder (C:\Mnt\Stick\) has a type and a file system of its
// own, and the root of a UNC path is its share, \\server\share\.
// GetVolumePathNameW gives each.
bool VolumeRoot(const char16_t* folder, std::vector<wchar_t>* root) {
  root->assign(32768, L'\0');  // the longest path Windows has
  return ::GetVolumePathNameW(Wide(folder), root->data(),
                              DWORD(root->size())) != FALSE;
}

}  // namespace

int IsOnNetworkDrive(const char16_t* folder) {
  std::vector<wchar_t> root;
  if (!VolumeRoot(folder, &root)) return -1;
  switch (::GetDriveTypeW(root.data())) {
    case DRIVE_REMOTE:
      return 1;
    case DRIVE_UNKNOWN:
    case DRIVE_NO_ROOT_DIR:
      return -1;
    default:
      return 0;
  }
}

bool GetFileSystemName(const char16_t* folder, std::u16string* name) {
  std::vector<wchar_t> root;
  if (!VolumeRoot(folder, &root)) return false;
  wchar_t fileSystem[MAX_PATH + 1] = {};
  if (!::GetVolumeInformationW(root.data(), nullptr, 0, nullptr, nullptr,
                               nullptr, fileSystem, MAX_PATH + 1)) {
    return false;
  }
  *name = Narrow(fileSystem);
  return true;
}

bool ListsInVolumeOrder() { return true; }

}  // namespace platform
