// The first half of a run, written once for the launcher and for the
// preview: the edition from the install record, then the patches of that
// edition's folder and of Common, in that order. The preview passes the
// trace that notes its findings and asks for the edition's reads; the
// launcher's trace costs nothing.
#ifndef PATCHLAUNCHER_LAUNCHER_COLLECT_PACKAGE_H_
#define PATCHLAUNCHER_LAUNCHER_COLLECT_PACKAGE_H_

#include <cstdint>

#include "collect/patch_list.h"
#include "collect/scan.h"
#include "platform/platform.h"
#include "probe/edition.h"

struct PackageScan {
  int use64BitView;  // the edition chosen
  bool searched;     // false: no package folder, so nothing was searched
};

// isWow64: whether Windows is 64-bit, as the launcher's context holds it.
// packageFolder: the package's folder (ending in "\"), or null for the
// launcher's own, formed once the edition is chosen: the registry is read
// even when the folder cannot be formed, and under WOW64 a launcher in the
// system folder forms it through Sysnative (a caller that gives the folder
// forms it so itself: it depends on the caller's own process). Each patch
// folder is the package folder and a name, never a path resolved from
// either; one that does not fit 259 units is not searched. edition, when
// given, receives the edition choice's reads.
template <typename Trace>
PackageScan CollectPackage(std::int32_t isWow64, const char16_t* packageFolder,
                           PatchList& patches, Trace& trace,
                           EditionVerdict* edition = nullptr) {
  PackageScan scan{SelectEdition(isWow64, edition), false};
  char16_t own[platform::kMaxPath];
  if (packageFolder == nullptr) {
    if (!FormLauncherFolder(own) ||
        (isWow64 != 0 && !NameThroughSysnative(own))) {
      return scan;
    }
    packageFolder = own;
  }
  scan.searched = true;
  const char16_t* folders[] = {scan.use64BitView == 1 ? kX64Folder : kX86Folder,
                               kCommonFolder};
  char16_t folder[platform::kMaxPath];
  for (const char16_t* name : folders) {
    if (FormPatchFolder(packageFolder, name, folder)) {
      scan::CollectPatches(patches, folder, kPatchPattern, trace);
    }
  }
  return scan;
}

#endif  // PATCHLAUNCHER_LAUNCHER_COLLECT_PACKAGE_H_
