// Shared between the host platform files: fault checks and the resets that
// host::Reset runs.
#ifndef PATCHLAUNCHER_PLATFORM_HOST_INTERNAL_H_
#define PATCHLAUNCHER_PLATFORM_HOST_INTERNAL_H_

#include <string>
#include <vector>

#include "platform/host/host_deploy.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "platform/tools.h"

namespace host::internal {

// The upper case Wine gives a unit in file names (host::UpcaseUnit), and a
// name made of those.
char16_t Upcase(char16_t c);
std::u16string Upper(const std::u16string& name);

// Counts a call of op; true when it is the one told to fail.
bool CallFails(Op op);

// Whether the simulated Windows is 64-bit (two registry views).
bool Windows64();

// Whether a directory search for pattern lists name: the whole name, letter
// case ignored, "*" any run and "?" one unit, a final ".*" also matching
// names without that dot.
bool NameMatches(const std::u16string& pattern, const char16_t* name);

// Counts a call of a deploy operation (host_deploy.h); true when it is the
// one told to fail. Only the deploy platform's files call it.
bool DeployCallFails(DeployOp op);

// The reparse tag that SetReparsePoint gave the entry at path (a Windows
// path); 0 for any other.
std::uint32_t ReparseTagAt(const std::u16string& path);

// The simulated registry's answers: the registry read's (recorded as a
// read), and RegOpenKeyExW's and RegQueryValueExW's behind the tools' reading
// of a key's values (not recorded; a question may change a value, as
// host::ChangeRegistryValueAfterQuery says).
long ReadSimulatedValue(const char16_t* subKey, const char16_t* valueName,
                        std::uint32_t access, std::uint8_t* data,
                        std::uint32_t* byteCount);
long OpenSimulatedKey(const char16_t* subKey, std::uint32_t access);
long QuerySimulatedValue(const char16_t* subKey, const char16_t* valueName,
                         std::uint32_t access, std::uint32_t* type,
                         std::uint8_t* data, std::uint32_t* byteCount);

// What IsElevated answers: 1, 0 or -1.
int Elevated();

// The session the program itself runs in.
std::uint32_t OwnSession();

// How many times Reset has run. State of the tools' files, which the
// launcher's platform does not link, holds until the next.
int ResetCount();

// A job for an interpreter start, under the first of the run's job names
// beside lock that no job holds (kNoHandle when jobs are not available),
// and the processes that the nth start leaves in it once it has ended.
platform::Handle MakeJob(const char16_t* lock);
void StartJobProcesses(int nth, platform::Handle job);

// The name of the run's nth job beside lock: in its namespace where this
// program can have it, else under Global\.
std::u16string JobName(const std::u16string& lock, std::uint32_t nth);

// Gives the running processes of processIds that may be opened a handle of
// the job, which keeps its name for as long as they run.
void KeepJobNameWith(platform::Handle job,
                     const std::vector<std::uint32_t>& processIds);

// The maker and processes of the job whose name exists now; false for none.
bool NamedJobProcesses(const std::u16string& name, Maker* maker,
                       std::vector<std::uint32_t>* processIds);

// Whether the work that a run left holds a handle of the run lock's
// namespace lock, as it holds one of its job (a job's name there exists).
bool SpaceHoldsJob(const std::u16string& lock);

// Moves the simulated clock on.
void AdvanceClock(std::uint64_t ms);

// The simulations behind the operations of host/run.cpp, each as its
// platform.h contract says.
std::u16string ExecutablePath();
void HideConsoleWindow();
void ShowMessageBox(const char16_t* text, const char16_t* caption,
                    std::uint32_t style);
void SendMessageToSession(std::uint32_t session, const char16_t* text,
                          const char16_t* caption, std::uint32_t style);
void EndProcess(platform::Handle process, std::uint32_t exitCode);
bool WaitForProcess(platform::Handle object, std::uint32_t timeoutMs);
platform::StartResult RunInterpreter(
    const std::u16string& application, const std::u16string& argv0,
    const std::u16string& arguments, const std::u16string& environment,
    platform::ConsoleUse console, const char16_t* lock,
    std::int32_t* exitStatus, platform::Handle* job);
platform::MutexLook WaitForMutex(const char16_t* name, std::uint32_t waitFor,
                                 std::uint32_t timeoutMs);
platform::Handle TakeRunLock(const char16_t* lock, std::uint32_t counted);
void ReleaseRunLock(platform::Handle held);
// And those of host/mutex.cpp; LookAtMutex with the wait of WaitForMutex
// too, failing as op says.
platform::MutexLook LookAtMutex(const char16_t* name, std::uint32_t waitFor,
                                std::uint32_t timeoutMs, Op op);
platform::RunLockLook LookAtRunLock(const char16_t* lock,
                                    std::uint32_t waitFor);
platform::RunLockLook LookAtRunLockMark(const char16_t* lock,
                                        std::uint32_t processId);
platform::PatchJobsLook LookAtPatchJobs(const char16_t* lock);

void ResetConsole();
void ResetProcesses();
void ResetRegistry();
void ResetPaths();
void ResetFiles();
void ResetShell();
void ResetMutexes();

}  // namespace host::internal

#endif  // PATCHLAUNCHER_PLATFORM_HOST_INTERNAL_H_
