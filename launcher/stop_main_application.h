// Ends the suite's running main application before any patch is applied.
#ifndef PATCHLAUNCHER_LAUNCHER_STOP_MAIN_APPLICATION_H_
#define PATCHLAUNCHER_LAUNCHER_STOP_MAIN_APPLICATION_H_

#include <cstdint>

#include "apply/waits.h"
#include "probe/suite.h"

// The access asked for on the main application: SYNCHRONIZE and
// PROCESS_TERMINATE.
constexpr std::uint32_t kStopAccess = 0x00100001;

// What the stop saw and did, for the warning and for a tool that explains
// it; the contract of each field holds only where the one before it is true.
struct StopVerdict {
  bool listed = false;  // the snapshot was taken and its first entry read
  bool found = false;   // a main application runs
  std::uint32_t processId = 0;  // the first, which the stop chose
  bool opened = false;  // it was opened to be ended; else openError says why
  long openError = 0;
  bool ended = false;  // it ended within the wait
};

// Terminates the first main application of a process snapshot and waits up
// to kStopWaitMs for it. 1 when none runs (or the snapshot cannot be had) or it
// has ended, 0 when it was not stopped (it could not be opened, or it did
// not end in time). verdict, when given, receives what it saw.
std::int32_t StopMainApplication(StopVerdict* verdict = nullptr);

#endif  // PATCHLAUNCHER_LAUNCHER_STOP_MAIN_APPLICATION_H_
