// Host implementation of the operations by which the launcher's run acts on
// the machine or waits on it (its console, its warning, processes, the
// interpreter, waits and mutexes), and of the launcher's own path, over the
// simulation of the other host files. The preview links answers of its own
// in their place (preview/swapped_operations.cpp).

#include "platform/host/internal.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace platform {

using host::Op;
using host::internal::CallFails;

std::uint32_t GetExecutablePath(char16_t* buffer, std::uint32_t size) {
  if (CallFails(Op::kGetExecutablePath)) return 0;
  return text::CopyAsModulePath(host::internal::ExecutablePath(), buffer, size);
}

void HideConsoleWindow() { host::internal::HideConsoleWindow(); }

void ShowMessageBox(const char16_t* text, const char16_t* caption,
                    std::uint32_t style) {
  host::internal::ShowMessageBox(text, caption, style);
}

void SendMessageToSession(std::uint32_t session, const char16_t* text,
                          const char16_t* caption, std::uint32_t style) {
  host::internal::SendMessageToSession(session, text, caption, style);
}

void EndProcess(Handle process, std::uint32_t exitCode) {
  host::internal::EndProcess(process, exitCode);
}

bool WaitForHandle(Handle object, std::uint32_t timeoutMs) {
  return host::internal::WaitForProcess(object, timeoutMs);
}

StartResult RunInterpreter(const std::u16string& application,
                           const std::u16string& argv0,
                           const std::u16string& arguments,
                           const std::u16string& environment,
                           ConsoleUse console, const char16_t* lock,
                           std::int32_t* exitStatus, Handle* job) {
  return host::internal::RunInterpreter(application, argv0, arguments,
                                        environment, console, lock, exitStatus,
                                        job);
}

void KeepJobNameWith(Handle job, const char16_t*,
                     const std::vector<std::uint32_t>& processIds) {
  host::internal::KeepJobNameWith(job, processIds);
}

void Pause(std::uint32_t ms) { host::internal::AdvanceClock(ms); }

MutexLook WaitForMutex(const char16_t* name, std::uint32_t waitFor,
                       std::uint32_t timeoutMs) {
  return host::internal::WaitForMutex(name, waitFor, timeoutMs);
}

Handle TakeRunLock(const char16_t* lock, std::uint32_t counted) {
  return host::internal::TakeRunLock(lock, counted);
}

void ReleaseRunLock(Handle held) { host::internal::ReleaseRunLock(held); }

}  // namespace platform
