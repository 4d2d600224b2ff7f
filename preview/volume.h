// Where the package lies, where that changes what the launcher does: on a
// network share or drive, or on a volume that keeps a folder's names in
// the order they were written (FAT, FAT32, exFAT) rather than sorted.
#ifndef PATCHLAUNCHER_PREVIEW_VOLUME_H_
#define PATCHLAUNCHER_PREVIEW_VOLUME_H_

#include <string>
#include <vector>

#include "preview/plan.h"

// True for a UNC path: \\server\share\... and its device forms
// \\?\UNC\server\share\... and \\.\UNC\server\share\..., with either
// separator. False for a drive path and for a device path of a local volume
// (\\?\C:\..., \\.\C:\..., \\?\Volume{...}\...).
bool IsUncPath(const std::u16string& path);

// True for the file systems that list a folder's names in the order they
// were written: "FAT", "FAT32" and "exFAT", as Windows names them.
bool ListsInWrittenOrder(const std::u16string& fileSystem);

// What the platform tells of the package's volume.
struct VolumeFacts {
  int networkDrive = -1;            // 1, 0, or -1: cannot be told
  std::u16string fileSystem;        // empty: cannot be had
  bool listsInVolumeOrder = false;  // the scans see the volume's own order
};

// The facts of the volume that package (a folder) lies on.
VolumeFacts ReadVolumeFacts(const std::u16string& package);

// Findings about where the package lies, from facts of its volume:
//   package_on_network  a UNC path, or a network drive
//   volume_unsorted     a FAT, FAT32 or exFAT volume
void AddVolumeFindings(const std::u16string& package, const VolumeFacts& facts,
                       std::vector<Finding>* findings);

// The same from the facts that the platform gives for package.
void AddVolumeFindings(const std::u16string& package,
                       std::vector<Finding>* findings);

// Whether Windows' cmd starts the patches in the Windows folder rather than
// in the folder the scans left current: it takes no UNC folder as its
// current one. False when the scans entered none, since no patch runs then.
bool PatchesStartInWindowsFolder(const Plan& plan);

#endif  // PATCHLAUNCHER_PREVIEW_VOLUME_H_
