// The launcher's run: its context record and the order of the whole run.

#include "launcher/patch_launcher.h"

#include "apply/patch_pass.h"
#include "collect/collect_patches.h"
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
  // The registry is read first, even when the folder cannot be formed.
  const int use64BitView = SelectEdition(launcher.isWow64);
  char16_t launcherFolder[platform::kMaxPath];
  if (!FormLauncherFolder(launcherFolder)) return 0;
  // Each folder is the launcher's folder and a name, never a path resolved
  // from either: a folder that does not fit is not searched.
  char16_t folder[platform::kMaxPath];
  const char16_t* edition =
      use64BitView == 1 ? launcher.x64Folder : launcher.x86Folder;
  if (FormPatchFolder(launcherFolder, edition, folder)) {
    CollectPatches(launcher.patches, folder, kPatchPattern);
  }
  if (FormPatchFolder(launcherFolder, kCommonFolder, folder)) {
    CollectPatches(launcher.patches, folder, kPatchPattern);
  }
  if (launcher.patches.empty()) return 0;
  return RunPatches(launcher.patches, use64BitView);
}

namespace {

// On a window station that no user sees (a deployment service's, under
// SYSTEM) a message box would wait for ever: the user at the console gets
// the warning instead, without waiting for an answer.
void ShowStillRunningWarning() {
  if (platform::IsWindowStationVisible()) {
    platform::MessageBoxW(kStillRunningText, kStillRunningCaption,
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
