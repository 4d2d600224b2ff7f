// The collected patches: one entry per patch file found, in the order the
// patch pass runs them.
#ifndef PATCHLAUNCHER_COLLECT_PATCH_LIST_H_
#define PATCHLAUNCHER_COLLECT_PATCH_LIST_H_

#include <deque>
#include <string>

// The main patch's lowerName: it goes before all others and always runs.
constexpr char16_t kMainPatchName[] = u"corefix.exe";

struct PatchEntry {
  std::u16string fullPath;   // searched folder (ending in "\") + file name
  std::u16string lowerName;  // file name with only A to Z lowered
};

// Insertion at the front (the main patch) and at the back (all others); the
// list owns copies of its entries.
using PatchList = std::deque<PatchEntry>;

#endif  // PATCHLAUNCHER_COLLECT_PATCH_LIST_H_
