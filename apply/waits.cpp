// The waits around a patch: for Windows Installer before it, and for the
// processes of its job after it.

#include "apply/waits.h"

#include <algorithm>
#include <vector>

#include "platform/text.h"
#include "probe/suite.h"

const char16_t kRunLock[] = u"VeltraneKesmar21PatchLauncher";

namespace {

// How often the job is asked again while a process of it cannot be waited
// for by its handle.
constexpr std::uint32_t kPollMs = 100;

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

// The first process of the job to wait for, in the snapshot's order. False
// when none is left, and when the job's processes or their names cannot be
// had: without names the console host could not be told from the patch's
// own processes, and would be waited for as long as the main application
// keeps it.
bool NextToWaitFor(platform::Handle job, std::uint32_t* processId) {
  std::vector<std::uint32_t> ids;
  if (!platform::ListJobProcesses(job, &ids) || ids.empty()) return false;
  const platform::Handle snapshot = platform::CreateProcessSnapshot();
  if (snapshot == platform::kNoHandle) return false;
  bool found = false;
  platform::ProcessEntry entry{};
  for (bool more = platform::FirstProcess(snapshot, &entry); more;
       more = platform::NextProcess(snapshot, &entry)) {
    if (std::find(ids.begin(), ids.end(), entry.processId) != ids.end() &&
        !IsLeftRunning(entry.exeFile)) {
      *processId = entry.processId;
      found = true;
      break;
    }
  }
  platform::CloseSystemHandle(snapshot);
  return found;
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
  // would have.
  const bool free = platform::WaitForMutexFree(kInstallerMutex, *budgetMs);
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

void WaitForPatchProcesses(platform::Handle job) {
  const std::uint32_t start = platform::TickCount();
  for (;;) {
    const std::uint32_t elapsed = platform::TickCount() - start;
    if (elapsed >= kPatchProcessesWaitMs) return;
    const std::uint32_t left = kPatchProcessesWaitMs - elapsed;
    std::uint32_t processId = 0;
    if (!NextToWaitFor(job, &processId)) return;
    if (!WaitForMember(job, processId, left)) {
      platform::Pause(std::min(left, kPollMs));
    }
  }
}
