// The waits around a patch: for Windows Installer before it, and for the
// processes of its job after it.

#include "apply/waits.h"

#include <algorithm>
#include <vector>

#include "platform/text.h"
#include "probe/suite.h"

namespace {

// A test build of the launcher (tests/programs) waits a few seconds
// instead, so that a test under Wine sees what a run leaves once the wait
// has run out.
#ifdef PATCHLAUNCHER_PATCH_WAIT_MS
constexpr std::uint32_t kWaitMs = PATCHLAUNCHER_PATCH_WAIT_MS;
#else
constexpr std::uint32_t kWaitMs = kPatchProcessesWaitMs;
#endif

// The processes besides the main application that a patch's job may hold
// without doing its work: the console host of its console, and the crash
// reporters of Windows Error Reporting (WerFault, WerFaultSecure for
// protected processes, dwwin before Vista) and of Wine (winedbg).
const char16_t* const kHelperNames[] = {u"conhost.exe", u"WerFault.exe",
                                        u"WerFaultSecure.exe", u"dwwin.exe",
                                        u"winedbg.exe"};

bool InJob(platform::Handle job, std::uint32_t processId) {
  std::vector<std::uint32_t> ids;
  return platform::ListJobProcesses(job, &ids) &&
         std::find(ids.begin(), ids.end(), processId) != ids.end();
}

// The job's working processes, the first to wait for first. False when the
// job's processes or their names cannot be had.
bool JobWork(platform::Handle job, std::vector<platform::ProcessEntry>* work) {
  std::vector<std::uint32_t> ids;
  return platform::ListJobProcesses(job, &ids) && WorkingProcesses(ids, work);
}

// Waits for the job's process processId, at most leftMs; false when the
// wait could not be made and the job should be asked again later.
bool WaitForMember(platform::Handle job, std::uint32_t processId,
                   std::uint32_t leftMs) {
  const platform::Handle process =
      platform::OpenProcessById(platform::kWaitAccess, processId);
  // It may have ended since it was listed; one that is still there but may
  // not be opened is asked after again.
  if (process == platform::kNoHandle) return !InJob(job, processId);
  // Held open, the identifier names no other process: one that ended, and
  // whose identifier went to another before it was opened, is not in the
  // job.
  bool waited = true;
  if (InJob(job, processId)) {
    const std::uint32_t start = platform::TickCount();
    waited = platform::WaitForHandle(process, leftMs) ||
             platform::TickCount() - start >= leftMs;
  }
  platform::CloseSystemHandle(process);
  return waited;
}

}  // namespace

void WaitForInstaller(std::uint32_t* budgetMs) {
  if (*budgetMs == 0) return;
  const std::uint32_t start = platform::TickCount();
  // Not free in time: the patch is gated and starts all the same, as it
  // would have. One that cannot be opened is not waited for, then or later.
  const MutexStanding standing = StandingOf(
      platform::WaitForMutex(kInstallerMutex, kInstallerMakers, *budgetMs),
      kInstallerMakers);
  const bool free = standing == MutexStanding::kFree ||
                    standing == MutexStanding::kNotCounted;
  const std::uint32_t spent = platform::TickCount() - start;
  *budgetMs = free && spent < *budgetMs ? *budgetMs - spent : 0;
}

bool IsLeftRunning(const char16_t* exeFile) {
  if (IsMainApplication(exeFile)) return true;
  for (const char16_t* name : kHelperNames) {
    if (text::EqualIgnoringAsciiCase(exeFile, name)) return true;
  }
  return false;
}

bool WorkingProcesses(const std::vector<std::uint32_t>& processIds,
                      std::vector<platform::ProcessEntry>* working) {
  working->clear();
  if (processIds.empty()) return true;
  const platform::Handle snapshot = platform::CreateProcessSnapshot();
  if (snapshot == platform::kNoHandle) return false;
  platform::ProcessEntry entry{};
  for (bool more = platform::FirstProcess(snapshot, &entry); more;
       more = platform::NextProcess(snapshot, &entry)) {
    if (std::find(processIds.begin(), processIds.end(), entry.processId) !=
            processIds.end() &&
        !IsLeftRunning(entry.exeFile)) {
      working->push_back(entry);
    }
  }
  platform::CloseSystemHandle(snapshot);
  return true;
}

void WaitForPatchProcesses(platform::Handle job) {
  const std::uint32_t start = platform::TickCount();
  for (std::vector<platform::ProcessEntry> work;
       JobWork(job, &work) && !work.empty();) {
    const std::uint32_t elapsed = platform::TickCount() - start;
    if (elapsed >= kWaitMs) {
      // The work goes on beside the next patch, and after the run.
      std::vector<std::uint32_t> ids;
      for (const platform::ProcessEntry& e : work) ids.push_back(e.processId);
      platform::KeepJobNameWith(job, kRunLock, ids);
      return;
    }
    const std::uint32_t left = kWaitMs - elapsed;
    if (!WaitForMember(job, work.front().processId, left)) {
      platform::Pause(std::min(left, kJobPollMs));
    }
  }
}
