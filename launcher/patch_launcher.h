// The launcher's run: its context record, the patch run and the whole
// sequence that the entry point follows.
#ifndef PATCHLAUNCHER_LAUNCHER_PATCH_LAUNCHER_H_
#define PATCHLAUNCHER_LAUNCHER_PATCH_LAUNCHER_H_

#include <cstdint>

#include "collect/patch_list.h"
#include "platform/platform.h"

// The launcher's file name, as it ships in the package folder.
constexpr char16_t kLauncherFileName[] = u"PatchLauncher.exe";

// The text, caption and style (MB_OK | MB_ICONWARNING) of the one message.
extern const char16_t kStillRunningText[];
extern const char16_t kStillRunningCaption[];
constexpr std::uint32_t kStillRunningStyle = 0x30;

// Whether this launcher was started, directly or not, by a patch of a run
// that holds the run lock: its parents from the process snapshot, each
// created no later than its child, up to one whose mark says that it holds
// the lock (HoldsRunLock). Only a launcher that holds the lock makes a mark,
// so nothing outside a run can make a launcher skip it.
bool InsideARun();

struct PatchLauncher {
  // Builds the folder names and asks Windows whether this is WOW64.
  PatchLauncher();
  PatchLauncher(const PatchLauncher&) = delete;
  PatchLauncher& operator=(const PatchLauncher&) = delete;

  char16_t x64Folder[platform::kMaxPath];
  char16_t x86Folder[platform::kMaxPath];
  std::int32_t isWow64;  // BOOL: a 32-bit process on 64-bit Windows
  PatchList patches;
};

// Selects the edition, collects the patches of its folder and of "Common"
// and runs the applicable ones. 0 when the run ends early, else whether the
// last launched patch succeeded.
int RunPatchPackage(PatchLauncher& launcher);

// Hides the console's window when the console is the launcher's alone
// (CountConsoleProcesses answers 1): one that it shares with the program
// that started it, such as an administrator's open prompt, stays as it was.
void HideOwnConsoleWindow();

// The warning that the main application, process mainProcessId, could not
// be stopped: a box where a user sees the window station; elsewhere a
// message to the user of that process's session, or of the console's when
// that cannot be read, or to nobody when there is none.
void ShowStillRunningWarning(std::uint32_t mainProcessId);

// The whole run behind wmain (RunLauncher in launcher/run_sequence.h, which
// the preview drives too): take the program's folder out of the DLL
// search, hide the console when it is the launcher's own, wait for any other
// run on the machine to end (unless this one runs inside it), stop the main
// application or warn, run the patches. Returns the exit status, always 0.
int RunLauncher();

#endif  // PATCHLAUNCHER_LAUNCHER_PATCH_LAUNCHER_H_
