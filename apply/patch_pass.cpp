// The patch pass: each collected patch gated, and the applicable ones run
// through the command interpreter one after another.

#include "apply/patch_pass.h"

#include "apply/gates.h"
#include "apply/shell.h"
#include "platform/text.h"

namespace {

// Two quotes on each side, every unit of the path as "%" at worst, and the
// terminating zero: the longest path the scan delivers always fits whole.
constexpr std::size_t kCommandUnits = 2 + 3 * kMaxPatchPath + 2 + 1;

}  // namespace

std::int32_t LaunchPatch(const char16_t* fullPath) {
  char16_t command[kCommandUnits] = {};
  if (!FormCommandText(fullPath, command, kCommandUnits)) return -1;
  return RunShellCommand(command);
}

bool FormCommandText(const char16_t* fullPath, char16_t* command,
                     std::size_t capacity) {
  if (text::Length(fullPath) > kMaxPatchPath) return false;  // never cut
  std::size_t at = 0;
  const auto put = [&](const char16_t* units) {
    for (; *units != 0; ++units) {
      if (at + 1 >= capacity) return false;
      command[at++] = *units;
    }
    return true;
  };
  // cmd /c keeps the quotes around its command text only when no &<>()@^|
  // stands between them, and a folder such as "Patch (1)" would otherwise
  // lose them. With two pairs, cmd strips the outer one and the inner pair
  // keeps the path whole.
  bool whole = put(u"\"\"");
  // cmd expands %NAME% of a set variable inside quotes too, and has no
  // escape for it there: each % leaves the quotes ("%"), so that what follows
  // it, %"NAME%, names no variable.
  for (const char16_t* c = fullPath; whole && *c != 0; ++c) {
    const char16_t unit[] = {*c, 0};
    whole = put(*c == u'%' ? u"\"%\"" : unit);
  }
  whole = whole && put(u"\"\"");
  if (capacity > 0) command[whole ? at : 0] = 0;
  return whole;
}
