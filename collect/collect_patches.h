// The scan of one patch folder tree into the patch list.
#ifndef PATCHLAUNCHER_COLLECT_COLLECT_PATCHES_H_
#define PATCHLAUNCHER_COLLECT_COLLECT_PATCHES_H_

#include "collect/patch_list.h"

// The pattern of the run's two scans: every patch is an ".exe" file.
constexpr char16_t kPatchPattern[] = u"*.exe";

// Adds every file of folder (at most 259 units, ending in "\") and, depth
// first, of every folder below it whose long name matches pattern ("*" and
// a suffix, A to Z in any case): each "corefix.exe" at the front, every other
// file at the back. A directory link is not entered, nor a folder whose name
// ends in a dot, and a folder that is a link, or cannot be told from one, is
// not searched. The scan searches
// through the current directory and leaves it at the folder it made current
// last. A missing folder adds nothing and leaves the current directory alone.
void CollectPatches(PatchList& patches, const char16_t* folder,
                    const char16_t* pattern);

#endif  // PATCHLAUNCHER_COLLECT_COLLECT_PATCHES_H_
