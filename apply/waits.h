// The waits around a patch: for another installation to end before its
// gate is read, and after its interpreter has ended, for what the patch
// left running to end too, so that the next gate sees what the patch did.
#ifndef PATCHLAUNCHER_APPLY_WAITS_H_
#define PATCHLAUNCHER_APPLY_WAITS_H_

#include <cstdint>
#include <vector>

#include "apply/mutexes.h"
#include "platform/platform.h"

// The limits of a run's waits, each in one place. The longest waits: for
// the main application to end once it was told to (StopMainApplication);
// for Windows Installer, all of a run's waits together; and for a patch's
// processes after its interpreter ended.
constexpr std::uint32_t kStopWaitMs = 5000;
constexpr std::uint32_t kInstallerWaitMs = 10 * 60 * 1000;
constexpr std::uint32_t kPatchProcessesWaitMs = 10 * 60 * 1000;
// How often a patch's job is asked again while a process of it cannot be
// waited for by its handle.
constexpr std::uint32_t kJobPollMs = 100;

// Waits while another installation holds Windows Installer's mutex (one
// whose maker counts: kInstallerMakers), at most
// what is left of the run's budget, *budgetMs, which starts at
// kInstallerWaitMs and is lowered by each wait's time: once a wait has run
// out (or the mutex cannot be opened), the budget is 0 and the run waits no
// more, so that an installer that hangs holds a run of many patches
// kInstallerWaitMs at most.
void WaitForInstaller(std::uint32_t* budgetMs);

// Whether a process of a patch's job is left running rather than waited
// for: the main application, which a patch may start again and which never
// ends by itself, console hosts, which only serve the others, and the crash
// reporters that the system starts for a patch that crashed, which do no
// installer's work and may wait for a user to answer.
bool IsLeftRunning(const char16_t* exeFile);

// The processes of processIds that still do a patch's work, in the order of
// a process snapshot, with their names: those that a run waits for, not
// those it leaves running (IsLeftRunning). False when the snapshot cannot be
// had: without names the console host could not be told from the patch's
// own processes.
bool WorkingProcesses(const std::vector<std::uint32_t>& processIds,
                      std::vector<platform::ProcessEntry>* working);

// Waits until no process of the interpreter's job is left but those it
// leaves running, at most kPatchProcessesWaitMs: bootstrappers hand their
// work to a process of their own and end. Ends nothing. Where the wait runs
// out with work left, the job's name stays with that work
// (platform::KeepJobNameWith), so that the verify step sees it go on.
void WaitForPatchProcesses(platform::Handle job);

#endif  // PATCHLAUNCHER_APPLY_WAITS_H_
