// The launcher's run: its context record and the order of the whole run.

#include "launcher/patch_launcher.h"

#include "launcher/stop_main_application.h"
#include "platform/text.h"

const char16_t kStillRunningText[] =
    u"Veltrane is still running, please shutdown it manually and then restart "
    u"the patch.";
const char16_t kStillRunningCaption[] = u"Veltrane Kesmar 21";

PatchLauncher::PatchLauncher() : x64Folder{}, x86Folder{}, isWow64(0) {
  text::Copy(x64Folder, platform::kMaxPath, u"x64");
  text::Append(x64Folder, platform::kMaxPath, u"\\");
  text::Copy(x86Folder, platform::kMaxPath, u"x86");
  text::Append(x86Folder, platform::kMaxPath, u"\\");
  isWow64 = platform::QueryIsWow64();
}

int RunLauncher() {
  platform::HideConsoleWindow();
  PatchLauncher launcher;
  if (StopMainApplication() == 0) {
    // Nothing else happens in this run: no registry read, search or launch.
    platform::MessageBoxW(kStillRunningText, kStillRunningCaption,
                          kStillRunningStyle);
  }
  return 0;
}
