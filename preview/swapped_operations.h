// What the launcher's own run, as the preview drives it, asked of the
// platform operations that the preview answers in place of the machine's
// (preview/swapped_operations.cpp), and what those answer from.
#ifndef PATCHLAUNCHER_PREVIEW_SWAPPED_OPERATIONS_H_
#define PATCHLAUNCHER_PREVIEW_SWAPPED_OPERATIONS_H_

#include <cstdint>
#include <string>
#include <vector>

struct SwappedOperations {
  // What GetExecutablePath answers: the launcher's path in the package.
  std::u16string launcherPath;
  // Each interpreter the run would have started: its program and its
  // command line after its name.
  struct Start {
    std::u16string application;
    std::u16string arguments;
  };
  std::vector<Start> starts;
  // The warning where the run gives it: in a box, or to a session's user.
  bool boxShown = false;
  bool messageSent = false;
  std::uint32_t messageSession = 0;
};

// The record of the one run that a preview drives; MakePlan empties it.
SwappedOperations& Swapped();

#endif  // PATCHLAUNCHER_PREVIEW_SWAPPED_OPERATIONS_H_
