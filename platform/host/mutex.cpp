// Host implementation of the looks at the named mutexes and the jobs of the
// runs' patches, over the simulation of host/mutex_state.cpp and
// host/process.cpp.

#include "platform/host/internal.h"
#include "platform/platform.h"

namespace platform {

MutexLook LookAtMutex(const char16_t* name, std::uint32_t waitFor) {
  return host::internal::LookAtMutex(name, waitFor, 0, host::Op::kLookAtMutex);
}

RunLockLook LookAtRunLock(const char16_t* lock, std::uint32_t waitFor) {
  return host::internal::LookAtRunLock(lock, waitFor);
}

RunLockLook LookAtRunLockMark(const char16_t* lock, std::uint32_t processId) {
  return host::internal::LookAtRunLockMark(lock, processId);
}

PatchJobsLook LookAtPatchJobs(const char16_t* lock) {
  return host::internal::LookAtPatchJobs(lock);
}

}  // namespace platform
