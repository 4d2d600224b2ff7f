// What a run makes of the machine's named mutexes and of the jobs of the
// runs' patches: whose holds it counts, judged by their owners, and how each
// stands, from what Windows answered of them (platform.h's looks).
#ifndef PATCHLAUNCHER_APPLY_MUTEXES_H_
#define PATCHLAUNCHER_APPLY_MUTEXES_H_

#include <cstdint>
#include <vector>

#include "platform/platform.h"

// Windows Installer holds this mutex while it installs anything; an
// installer started meanwhile fails at once (1618).
constexpr char16_t kInstallerMutex[] = u"Global\\_MSIExecute";

// The run lock (platform.h), which a run holds from before it stops the
// main application to its end, so that runs on one machine follow one
// another; its name is also that of the namespace in which a run names its
// patches' jobs.
extern const char16_t kRunLock[];

using platform::ObjectOwner;
using platform::OwnerBit;

// The makers whose hold of Windows Installer's mutex a run counts: SYSTEM
// and the administrators, as Windows Installer's service makes it, and no
// owner at all, as Wine makes every mutex without a security descriptor.
// One that any other account owns was made by a user's program, as any
// program can make it to stall every installer.
constexpr std::uint32_t kInstallerMakers =
    OwnerBit(ObjectOwner::kNone) | OwnerBit(ObjectOwner::kSystem) |
    OwnerBit(ObjectOwner::kAdministrators);

// The makers of the run lock, its marks and the jobs under "Global\" that a
// run counts: SYSTEM, the administrators, or this process's own default
// owner. Any other made one first to stop every run.
constexpr std::uint32_t kRunLockMakers =
    OwnerBit(ObjectOwner::kSystem) | OwnerBit(ObjectOwner::kAdministrators) |
    OwnerBit(ObjectOwner::kOwnDefault);

// How a named mutex of the machine stands for a run.
enum class MutexStanding {
  kFree,        // there is none of that name, or nobody holds it
  kHeld,        // held, and its maker counts: a run waits for its holder
  kNotCounted,  // its maker is one whose hold no run waits for
  kUnknown,     // it may not be opened so, or the wait failed
};

// What a look at a mutex says of it, its makers counted if in counted: free
// where it is not there (ERROR_FILE_NOT_FOUND) or the wait gave it
// (WAIT_OBJECT_0, WAIT_ABANDONED: its holder ended), held where another
// held it past the wait, unknown where it could not be opened or the wait
// failed.
MutexStanding StandingOf(const platform::MutexLook& look,
                         std::uint32_t counted);

// Windows Installer's mutex and the run lock now, without waiting.
MutexStanding InstallerMutexStanding();
MutexStanding RunLockStanding();

// Whether the process processId holds the run lock now: its mark is there,
// in the namespace (where only an administrator makes one), or under
// "Global\" with a maker that counts. False when that cannot be told.
bool HoldsRunLock(std::uint32_t processId);

// What the jobs of the runs' patches hold now.
struct PatchJobs {
  // The processes in every one of those jobs that exists and whose maker
  // counts: in the namespace, any; under "Global\", as the run lock's. In
  // no particular order, and each may since have ended.
  std::vector<std::uint32_t> processIds;
  // One of those jobs, or their namespace, is there but may not be opened
  // here (an unelevated token), or its processes cannot be listed.
  bool unknown = false;
};

PatchJobs PatchJobsNow();

#endif  // PATCHLAUNCHER_APPLY_MUTEXES_H_
