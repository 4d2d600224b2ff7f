// Shared between the host platform files: fault checks and the resets that
// host::Reset runs.
#ifndef PATCHLAUNCHER_PLATFORM_HOST_INTERNAL_H_
#define PATCHLAUNCHER_PLATFORM_HOST_INTERNAL_H_

#include "platform/host/host_platform.h"

namespace host::internal {

// Counts a call of op; true when it is the one told to fail.
bool CallFails(Op op);

// Whether the simulated Windows is 64-bit (two registry views).
bool Windows64();

void ResetConsole();
void ResetProcesses();
void ResetRegistry();
void ResetPaths();
void ResetFiles();
void ResetShell();

}  // namespace host::internal

#endif  // PATCHLAUNCHER_PLATFORM_HOST_INTERNAL_H_
