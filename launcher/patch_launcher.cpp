// The launcher's run: its context record and the order of the whole run.

#include "launcher/patch_launcher.h"

#include <vector>

#include "apply/waits.h"
#include "launcher/run_sequence.h"
#include "platform/text.h"

const char16_t kStillRunningText[] =
    u"Veltrane is still running, please shutdown it manually and then restart "
    u"the patch.";
const char16_t kStillRunningCaption[] = u"Veltrane Kesmar 21";

PatchLauncher::PatchLauncher() : x64Folder{}, x86Folder{}, isWow64(0) {
  text::Copy(x64Folder, platform::kMaxPath, kX64Folder);
  text::Copy(x86Folder, platform::kMaxPath, kX86Folder);
  isWow64 = Wow64Of(platform::QueryWow64());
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
    if (HoldsRunLock(parent)) return true;
    child = parent;
    childCreated = created;
  }
  return false;
}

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

// Started through UAC, an elevated launcher always has a console of its
// own; one shared with a prompt would vanish for good with its window.
void HideOwnConsoleWindow() {
  if (platform::CountConsoleProcesses() == 1) platform::HideConsoleWindow();
}

int RunLauncher() {
  RunTrace trace;
  return RunLauncher(trace);
}
