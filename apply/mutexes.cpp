// What a run makes of the machine's named mutexes and of the jobs of the
// runs' patches, from what Windows answered of them.

#include "apply/mutexes.h"

const char16_t kRunLock[] = u"VeltraneKesmar21PatchLauncher";

namespace {

bool Counts(ObjectOwner owner, std::uint32_t counted) {
  return (OwnerBit(owner) & counted) != 0;
}

// Whether a look at the run's namespace found where its objects lie.
bool Placed(const platform::LockSpaceLook& look) {
  return look.space != platform::LockSpace::kUnopened;
}

// Whether the namespace could not be opened only because no run has made
// it (and nothing keeps it): there is nothing of a run then.
bool NoRunMadeIt(const platform::LockSpaceLook& look) {
  return look.spaceError == platform::kErrorFileNotFound ||
         look.spaceError == platform::kErrorPathNotFound;
}

}  // namespace

MutexStanding StandingOf(const platform::MutexLook& look,
                         std::uint32_t counted) {
  if (look.openError != platform::kErrorSuccess) {
    return look.openError == platform::kErrorFileNotFound
               ? MutexStanding::kFree
               : MutexStanding::kUnknown;
  }
  if (!Counts(look.owner, counted) || !look.waited) {
    return MutexStanding::kNotCounted;
  }
  switch (look.wait) {
    case platform::kWaitObject0:
    case platform::kWaitAbandoned:
      return MutexStanding::kFree;
    case platform::kWaitTimeout:
      return MutexStanding::kHeld;
    default:
      return MutexStanding::kUnknown;
  }
}

MutexStanding InstallerMutexStanding() {
  return StandingOf(platform::LookAtMutex(kInstallerMutex, kInstallerMakers),
                    kInstallerMakers);
}

MutexStanding RunLockStanding() {
  const platform::RunLockLook look =
      platform::LookAtRunLock(kRunLock, kRunLockMakers);
  if (!Placed(look)) {
    // A token without the administrators may not open a namespace that a
    // run made.
    return NoRunMadeIt(look) ? MutexStanding::kFree : MutexStanding::kUnknown;
  }
  return StandingOf(look.mutex, kRunLockMakers);
}

bool HoldsRunLock(std::uint32_t processId) {
  const platform::RunLockLook look =
      platform::LookAtRunLockMark(kRunLock, processId);
  return Placed(look) && look.mutex.openError == platform::kErrorSuccess &&
         (look.space == platform::LockSpace::kNamespace ||
          Counts(look.mutex.owner, kRunLockMakers));
}

PatchJobs PatchJobsNow() {
  const platform::PatchJobsLook look = platform::LookAtPatchJobs(kRunLock);
  PatchJobs jobs;
  if (!Placed(look)) {
    jobs.unknown = !NoRunMadeIt(look);
    return jobs;
  }
  for (const platform::JobLook& job : look.jobs) {
    if (job.openError != platform::kErrorSuccess) {
      // None of that name, or another kind of object holds it.
      jobs.unknown =
          jobs.unknown || (job.openError != platform::kErrorFileNotFound &&
                           job.openError != platform::kErrorInvalidHandle);
    } else if (look.space == platform::LockSpace::kNamespace ||
               Counts(job.owner, kRunLockMakers)) {
      // Under "Global\" a squatter's job holds nothing of a run.
      jobs.unknown = jobs.unknown || !job.listed;
      jobs.processIds.insert(jobs.processIds.end(), job.processIds.begin(),
                             job.processIds.end());
    }
  }
  return jobs;
}
