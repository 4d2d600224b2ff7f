// The patch pass: each collected patch gated, and the applicable ones run
// through the command interpreter one after another.
#ifndef PATCHLAUNCHER_APPLY_PATCH_PASS_H_
#define PATCHLAUNCHER_APPLY_PATCH_PASS_H_

#include <cstddef>
#include <cstdint>

#include "collect/patch_list.h"

// The longest fullPath that a launch takes whole: a folder path and a name
// of at most 259 units each, as the scan delivers them.
constexpr std::size_t kMaxPatchPath = 518;

// Walks patches front to back, gating each at its own turn and launching the
// applicable ones, each waited for. 1 when the last launched patch ended
// with status 0, else 0 (also when nothing was launched).
int RunPatches(const PatchList& patches, int use64BitView);

// Runs the patch at fullPath through the command interpreter and returns the
// interpreter's exit status; -1 when it cannot be started or fullPath is
// longer than kMaxPatchPath.
std::int32_t LaunchPatch(const char16_t* fullPath);

// Fills command (capacity units) with the command text that runs fullPath
// through "cmd /d /v:off /c": the path between doubled quotes, each "%" in
// it as "\"%\"". False when fullPath is longer than kMaxPatchPath or the text
// does not fit; every path of kMaxPatchPath units fits 3 * kMaxPatchPath + 5.
bool FormCommandText(const char16_t* fullPath, char16_t* command,
                     std::size_t capacity);

#endif  // PATCHLAUNCHER_APPLY_PATCH_PASS_H_
