// The scan of one patch folder tree into the patch list.
#ifndef PATCHLAUNCHER_COLLECT_COLLECT_PATCHES_H_
#define PATCHLAUNCHER_COLLECT_COLLECT_PATCHES_H_

#include "collect/patch_list.h"

// Adds every file matching pattern in folder (at most 259 units, ending in
// "\") and, depth first, in every folder below it: each "corefix.exe" (in any
// letter case of A to Z) at the front, every other file at the back. The scan
// searches through the current directory and leaves it at the folder it made
// current last. A missing folder adds nothing and leaves the current
// directory alone.
void CollectPatches(PatchList& patches, const char16_t* folder,
                    const char16_t* pattern);

#endif  // PATCHLAUNCHER_COLLECT_COLLECT_PATCHES_H_
