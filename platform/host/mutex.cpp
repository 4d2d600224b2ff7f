// Host implementation of what a run makes of the named mutexes and the jobs
// of the runs' patches, over the simulation of host/mutex_state.cpp and
// host/process.cpp.

#include "platform/host/internal.h"
#include "platform/platform.h"

namespace platform {

MutexStanding QueryInstallerMutex(const char16_t* name) {
  return host::internal::QueryInstallerMutex(name);
}

MutexStanding QueryRunLock(const char16_t* lock) {
  return host::internal::QueryRunLock(lock);
}

bool HoldsRunLock(const char16_t* lock, std::uint32_t processId) {
  return host::internal::HoldsRunLock(lock, processId);
}

PatchJobs QueryPatchJobs(const char16_t* lock) {
  return host::internal::QueryPatchJobs(lock);
}

}  // namespace platform
