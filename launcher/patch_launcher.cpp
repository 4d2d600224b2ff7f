// The launcher's run: its context record and the order of the whole run.

#include "launcher/patch_launcher.h"

#include "apply/patch_pass.h"
#include "launcher/collect_package.h"
#include "launcher/stop_main_application.h"
#include "platform/text.h"
#include "probe/edition.h"

const char16_t kStillRunningText[] =
    u"Veltrane is still running, please shutdown it manually and then restart "
    u"the patch.";
const char16_t kStillRunningCaption[] = u"Veltrane Kesmar 21";

PatchLauncher::PatchLauncher() : x64Folder{}, x86Folder{}, isWow64(0) {
  text::Copy(x64Folder, platform::kMaxPath, kX64Folder);
  text::Copy(x86Folder, platform::kMaxPath, kX86Folder);
  isWow64 = platform::QueryIsWow64();
}

int RunPatchPackage(PatchLauncher& launcher) {
  scan::NoTrace trace;
  const PackageScan scan =
      CollectPackage(launcher, nullptr, launcher.patches, trace);
  if (!scan.searched || launcher.patches.empty()) return 0;
  return RunPatches(launcher.patches, scan.use64BitView);
}

namespace {

// On a window station that no user sees (a deployment service's, under
// SYSTEM) a message box would wait for ever: the user at the console gets
// the warning instead, without waiting for an answer.
void ShowStillRunningWarning() {
  if (platform::IsWindowStationVisible()) {
    platform::ShowMessageBox(kStillRunningText, kStillRunningCaption,
                             kStillRunningStyle);
  } else {
    platform::SendMessageToConsoleUser(kStillRunningText, kStillRunningCaption,
                                       kStillRunningStyle);
  }
}

}  // namespace

int RunLauncher() {
  // First of all: the launcher runs elevated from wherever the package was
  // unpacked, and a DLL left in that folder must never be loaded, by the
  // launcher or by system code on its behalf.
  platform::LoadDllsFromSystemFolderOnly();
  platform::HideConsoleWindow();
  PatchLauncher launcher;
  if (StopMainApplication() == 0) {
    // Nothing else happens in this run: no registry read, search or launch.
    ShowStillRunningWarning();
  } else {
    RunPatchPackage(launcher);
  }
  return 0;
}
