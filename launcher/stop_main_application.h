// Ends the suite's running main application before any patch is applied.
#ifndef PATCHLAUNCHER_LAUNCHER_STOP_MAIN_APPLICATION_H_
#define PATCHLAUNCHER_LAUNCHER_STOP_MAIN_APPLICATION_H_

#include <cstdint>

#include "probe/suite.h"

// The access asked for on the main application: SYNCHRONIZE and
// PROCESS_TERMINATE; and the longest wait for it to end.
constexpr std::uint32_t kStopAccess = 0x00100001;
constexpr std::uint32_t kStopWaitMs = 5000;

// Terminates the first main application of a process snapshot and waits up to
// 5000 ms for it. 1 when none runs or it has ended, 0 when it was not
// stopped (it could not be opened, or it did not end in time); then
// *processId, when given, is the process it chose.
std::int32_t StopMainApplication(std::uint32_t* processId = nullptr);

#endif  // PATCHLAUNCHER_LAUNCHER_STOP_MAIN_APPLICATION_H_
