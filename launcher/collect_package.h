// The first half of a run, written once for the launcher and for the
// preview: the edition from the install record, then the patches of that
// edition's folder and of Common, in that order. The preview passes the
// trace that notes its findings; the launcher's costs nothing.
#ifndef PATCHLAUNCHER_LAUNCHER_COLLECT_PACKAGE_H_
#define PATCHLAUNCHER_LAUNCHER_COLLECT_PACKAGE_H_

#include "collect/collect_patches.h"
#include "collect/patch_list.h"
#include "collect/scan.h"
#include "platform/platform.h"
#include "probe/edition.h"

struct PackageScan {
  int use64BitView;  // the edition chosen
  bool searched;     // false: no package folder, so nothing was searched
};

// context: the run's x64Folder, x86Folder and isWow64 (a PatchLauncher).
// packageFolder: the package's folder (ending in "\"), or null for the
// launcher's own, formed once the edition is chosen: the registry is read
// even when the folder cannot be formed, and under WOW64 a launcher in the
// system folder forms it through Sysnative (a caller that gives the folder
// forms it so itself: it depends on the caller's own process). Each patch
// folder is the package folder and a name, never a path resolved from
// either; one that does not fit 259 units is not searched.
template <typename Context, typename Trace>
PackageScan CollectPackage(const Context& context,
                           const char16_t* packageFolder, PatchList& patches,
                           Trace& trace) {
  PackageScan scan{SelectEdition(context.isWow64), false};
  char16_t own[platform::kMaxPath];
  if (packageFolder == nullptr) {
    if (!FormLauncherFolder(own) ||
        (context.isWow64 != 0 && !NameThroughSysnative(own))) {
      return scan;
    }
    packageFolder = own;
  }
  scan.searched = true;
  const char16_t* edition =
      scan.use64BitView == 1 ? context.x64Folder : context.x86Folder;
  char16_t folder[platform::kMaxPath];
  for (const char16_t* name : {edition, kCommonFolder}) {
    if (FormPatchFolder(packageFolder, name, folder)) {
      scan::CollectPatches(patches, folder, kPatchPattern, trace);
    }
  }
  return scan;
}

#endif  // PATCHLAUNCHER_LAUNCHER_COLLECT_PACKAGE_H_
