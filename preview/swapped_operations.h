// The one run of the launcher that the preview drives over the operations
// it links in place of the machine's (preview/swapped_operations.cpp): what
// they answer from, and what they record where the launcher's would act.
#ifndef PATCHLAUNCHER_PREVIEW_SWAPPED_OPERATIONS_H_
#define PATCHLAUNCHER_PREVIEW_SWAPPED_OPERATIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "preview/registry_snapshot.h"

// What the run did where the launcher's acts: each interpreter it would
// have started (its program and its command line after its name), and its
// warning, in a box or to a session's user.
struct SwappedRecord {
  struct Start {
    std::u16string application;
    std::u16string arguments;
  };
  std::vector<Start> starts;
  bool boxShown = false;
  bool messageSent = false;
  std::uint32_t messageSession = 0;
};

// The run that the operations answer for, for as long as it lives, and no
// other: they read the registry from snapshot, answer launcherPath as the
// launcher's own path, and record into record(). One at a time; outside
// one, a registry read finds nothing, the launcher's path cannot be had and
// nothing is recorded.
class DrivenRun {
 public:
  DrivenRun(const RegistrySnapshot& snapshot, std::u16string launcherPath);
  ~DrivenRun();
  DrivenRun(const DrivenRun&) = delete;
  DrivenRun& operator=(const DrivenRun&) = delete;

  const SwappedRecord& record() const { return record_; }

  // For the operations: the run under way, or null.
  static DrivenRun* Active();
  const RegistrySnapshot& snapshot() const { return snapshot_; }
  const std::u16string& launcherPath() const { return launcherPath_; }
  SwappedRecord& record() { return record_; }

 private:
  const RegistrySnapshot& snapshot_;
  const std::u16string launcherPath_;
  SwappedRecord record_;
};

#endif  // PATCHLAUNCHER_PREVIEW_SWAPPED_OPERATIONS_H_
