// The patch pass: each collected patch gated, and the applicable ones run
// through the command interpreter one after another.

#include "apply/patch_pass.h"

#include "apply/gates.h"
#include "apply/shell.h"
#include "platform/text.h"

namespace {

// Two quotes on each side of the path and the terminating zero.
constexpr std::size_t kCommandUnits = kMaxPatchPath + 4 + 1;

}  // namespace

int RunPatches(const PatchList& patches, int use64BitView) {
  int lastLaunchOk = 0;
  for (const PatchEntry& entry : patches) {
    // Gated only now, after every earlier patch has ended: a record that the
    // main patch wrote decides the add-ons after it.
    if (!ShouldRunPatch(entry.lowerName.c_str(), use64BitView)) continue;
    lastLaunchOk = LaunchPatch(entry.fullPath.c_str()) == 0 ? 1 : 0;
  }
  return lastLaunchOk;
}

std::int32_t LaunchPatch(const char16_t* fullPath) {
  // cmd /c keeps the quotes around its command text only when no &<>()@^|
  // stands between them, and a folder such as "Patch (1)" would otherwise
  // lose them. With two pairs, cmd strips the outer one and the inner pair
  // keeps the path whole.
  char16_t command[kCommandUnits] = {};
  if (!text::Copy(command, kCommandUnits, u"\"\"") ||
      !text::Append(command, kCommandUnits, fullPath) ||
      !text::Append(command, kCommandUnits, u"\"\"")) {
    return -1;  // never a cut path
  }
  return RunShellCommand(command);
}
