// The platform operations that the preview links in place of the machine's,
// so that the launcher's own run (RunLauncher of launcher/run_sequence.h:
// the run lock, the stop and its warning, the patch run) runs over them
// unchanged: it reads what the launcher reads, and acts on nothing. Each
// one, and why:
//   ReadMachineValue    answers from the registry snapshot of the run (the
//                       machine's, read once, or an export): the reader and
//                       the gates read it as they read the registry
//   GetExecutablePath   answers the launcher's path in the package, so that
//                       the run forms the package folder as the launcher
//                       would, with its limit and through Sysnative
//   HideConsoleWindow   hides nothing: the console may be the user's prompt,
//                       which the preview writes its plan to
//   ShowMessageBox, SendMessageToSession
//                       show and send nothing, and record the warning where
//                       the run gives it, for the plan to say: the warning
//                       is the launcher's to give, once it has tried to
//                       stop the main application, which the preview has not
//   EndProcess          ends nothing: the stop has opened the process with
//                       the launcher's rights, which is all that decides
//                       whether it could end it (its verdict says so)
//   WaitForHandle       answers at once that the process ended, as the
//                       termination would have made it
//   RunInterpreter      records the interpreter and its command and starts
//                       nothing; a program that is there "ran" with status
//                       0 and left no job, one that is not is not found, so
//                       that the search for the interpreter goes on as the
//                       launcher's would
//   KeepJobNameWith     hands nothing to any process: no patch ran
//   Pause, WaitForMutex, TakeRunLock, ReleaseRunLock
//                       wait for nothing and hold nothing (a mutex waited
//                       for is one that is not there): the preview
//                       takes no other run's turn (it plans while a run
//                       goes on, and says so) and keeps no installer
//                       waiting
// Everything else that the run asks (the DLL search of its own process, the
// console's process count, the window station, sessions, the process list
// and opening a process, the run lock's marks, files and folders, the
// environment, the system's folders) is the machine's own, read only. The
// launcher's platform has the acting ones in platform/*/run.cpp. What they
// answer from and record to is one DrivenRun's, set and cleared by it alone
// (preview/swapped_operations.h).

#include "preview/swapped_operations.h"

#include <utility>

#include "platform/platform.h"
#include "platform/text.h"

namespace {

DrivenRun* active = nullptr;

}  // namespace

DrivenRun::DrivenRun(const RegistrySnapshot& snapshot,
                     std::u16string launcherPath)
    : snapshot_(snapshot), launcherPath_(std::move(launcherPath)) {
  active = this;
}

DrivenRun::~DrivenRun() { active = nullptr; }

DrivenRun* DrivenRun::Active() { return active; }

namespace platform {

long ReadMachineValue(const char16_t* subKey, const char16_t* valueName,
                      std::uint32_t access, std::uint8_t* data,
                      std::uint32_t* byteCount) {
  if (active == nullptr) return kErrorFileNotFound;
  return active->snapshot().Read(subKey, valueName, access, data, byteCount);
}

std::uint32_t GetExecutablePath(char16_t* buffer, std::uint32_t size) {
  if (active == nullptr) return 0;
  return text::CopyAsModulePath(active->launcherPath(), buffer, size);
}

void HideConsoleWindow() {}

void ShowMessageBox(const char16_t*, const char16_t*, std::uint32_t) {
  if (active != nullptr) active->record().boxShown = true;
}

void SendMessageToSession(std::uint32_t session, const char16_t*,
                          const char16_t*, std::uint32_t) {
  if (active == nullptr) return;
  active->record().messageSent = true;
  active->record().messageSession = session;
}

void EndProcess(Handle, std::uint32_t) {}

bool WaitForHandle(Handle, std::uint32_t) { return true; }

StartResult RunInterpreter(const std::u16string& application,
                           const std::u16string&,
                           const std::u16string& arguments,
                           const std::u16string&, ConsoleUse, const char16_t*,
                           std::int32_t* exitStatus, Handle* job) {
  *job = kNoHandle;
  if (!PathExists(application.c_str())) return StartResult::kNotFound;
  if (active != nullptr)
    active->record().starts.push_back({application, arguments});
  *exitStatus = 0;
  return StartResult::kStarted;
}

void KeepJobNameWith(Handle, const char16_t*,
                     const std::vector<std::uint32_t>&) {}

void Pause(std::uint32_t) {}

MutexLook WaitForMutex(const char16_t*, std::uint32_t, std::uint32_t) {
  MutexLook none;
  none.openError = kErrorFileNotFound;
  return none;
}

Handle TakeRunLock(const char16_t*, std::uint32_t) { return kNoHandle; }

void ReleaseRunLock(Handle) {}

}  // namespace platform
