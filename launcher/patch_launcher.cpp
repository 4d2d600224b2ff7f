// The launcher's run: its context record and the order of the whole run.

#include "launcher/patch_launcher.h"

#include <vector>

#include "apply/patch_pass.h"
#include "launcher/run_sequence.h"
#include "launcher/stop_main_application.h"
#include "platform/text.h"
#include "probe/edition.h"

const char16_t kStillRunningText[] =
    u"Veltrane is still running, please shutdown it manually and then restart "
    u"the patch.";
const char16_t kStillRunningCaption[] = u"Veltrane Kesmar 21";
const char16_t kRunLock[] = u"VeltraneKesmar21PatchLauncher";

PatchLauncher::PatchLauncher() : x64Folder{}, x86Folder{}, isWow64(0) {
  text::Copy(x64Folder, platform::kMaxPath, kX64Folder);
  text::Copy(x86Folder, platform::kMaxPath, kX86Folder);
  isWow64 = platform::QueryIsWow64();
}

int RunPatchPackage(PatchLauncher& launcher) {
  RunTrace trace;
  return RunPatchPackage(launcher, trace);
}

namespace {

// Each process of one snapshot and its parent, one after the other.
std::vector<std::uint32_t> Parents() {
  std::vector<std::uint32_t> parents;
  const platform::Handle snapshot = platform::CreateProcessSnapshot();
  if (snapshot == platform::kNoHandle) return parents;
  platform::ProcessEntry entry{};
  for (bool more = platform::FirstProcess(snapshot, &entry); more;
       more = platform::NextProcess(snapshot, &entry)) {
    parents.push_back(entry.processId);
    parents.push_back(entry.parentProcessId);
  }
  platform::CloseSystemHandle(snapshot);
  return parents;
}

}  // namespace

bool InsideARun() {
  const std::vector<std::uint32_t> parents = Parents();
  std::uint32_t child = platform::OwnProcessId();
  std::uint64_t childCreated = 0;
  if (!platform::GetProcessCreationTime(child, &childCreated)) return false;
  // A chain is never longer than the snapshot: a loop of reused
  // identifiers ends there.
  for (std::size_t step = 0; step < parents.size(); ++step) {
    std::uint32_t parent = 0;
    for (std::size_t i = 0; i < parents.size(); i += 2) {
      if (parents[i] == child) parent = parents[i + 1];
    }
    // An identifier whose process ended and went to a later one names no
    // parent: the later one was created after the child.
    std::uint64_t created = 0;
    if (parent == 0 || !platform::GetProcessCreationTime(parent, &created) ||
        created > childCreated) {
      return false;
    }
    if (platform::HoldsRunLock(kRunLock, parent)) return true;
    child = parent;
    childCreated = created;
  }
  return false;
}

namespace {

// On a window station that no user sees (a deployment service's, under
// SYSTEM) a message box would wait for ever: the user whose main
// application could not be stopped is sent the warning instead, without
// waiting for an answer. On a terminal server that is seldom the user at
// the console, who is told only when the application's session cannot be
// read.
void ShowStillRunningWarning(std::uint32_t mainProcessId) {
  if (platform::IsWindowStationVisible()) {
    platform::ShowMessageBox(kStillRunningText, kStillRunningCaption,
                             kStillRunningStyle);
    return;
  }
  std::uint32_t session = platform::kNoSession;
  if (!platform::GetProcessSession(mainProcessId, &session)) {
    session = platform::GetActiveConsoleSession();
  }
  if (session == platform::kNoSession) return;  // nobody to tell
  platform::SendMessageToSession(session, kStillRunningText,
                                 kStillRunningCaption, kStillRunningStyle);
}

// The console is hidden only when it is the launcher's alone: a console
// shared with the program that started it, such as an administrator's
// open prompt, stays as it was (its window would vanish for good). Started
// through UAC, an elevated launcher always has a console of its own.
void HideOwnConsoleWindow() {
  if (platform::CountConsoleProcesses() == 1) platform::HideConsoleWindow();
}

}  // namespace

int RunLauncher() {
  // First of all: the launcher runs elevated from wherever the package was
  // unpacked, and a DLL left in that folder must never be loaded, by the
  // launcher or by system code on its behalf.
  platform::LoadDllsFromSystemFolderOnly();
  HideOwnConsoleWindow();
  PatchLauncher launcher;
  // A second start (a second double-click, a deployment while a technician's
  // run goes on) waits for the run before it: its gates then see what that
  // run left, and no two patches run side by side. The wait has no limit of
  // its own, as the other run's wait for its patches has none. A launcher
  // that a patch of that run started (an add-on's own copy, with its own
  // package) is part of it: it runs at once, and the lock stays the run's.
  const platform::Handle oneRun =
      InsideARun() ? platform::kNoHandle : platform::TakeRunLock(kRunLock);
  StopVerdict stop;
  if (StopMainApplication(&stop) == 0) {
    // Nothing else happens in this run: no registry read, search or launch.
    ShowStillRunningWarning(stop.processId);
  } else {
    RunPatchPackage(launcher);
  }
  if (oneRun != platform::kNoHandle) platform::ReleaseRunLock(oneRun);
  return 0;
}
