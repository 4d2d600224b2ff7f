// Host-only controls of PatchDeploy's operations (platform/deploy.h): the
// job's processes and their messages that a test scripts, the time of day,
// and the security of folders. Only programs that link the deploy platform
// may use them; host::Reset puts them back.
#ifndef PATCHLAUNCHER_PLATFORM_HOST_HOST_DEPLOY_H_
#define PATCHLAUNCHER_PLATFORM_HOST_HOST_DEPLOY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/deploy.h"

namespace host {

constexpr std::uint64_t kStillRunning = ~std::uint64_t{0};

// One process of the run that the next StartInOwnJob starts, in simulated
// milliseconds from that start. The port gives its new-process message at
// its start and its exit message at its end, each after its delay; what
// the message carries is what Windows would have had then: a process that
// has ended before its new-process message came is never opened, so that
// its parent, image and exit code are not known, and an exit message that
// comes before the new-process message finds nothing opened either.
struct ScriptedProcess {
  std::uint32_t processId = 0;
  std::uint32_t parentId = 0;
  std::u16string image;  // the full path of its image
  std::uint64_t startMs = 0;
  std::uint64_t endMs = kStillRunning;  // still running: no exit message
  std::uint32_t exitCode = 0;
  bool abnormal = false;  // its exit is JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS
  // How long after its start its image can be read. Under Wine a process
  // has mapped none yet at its new-process message (a few ms later it has);
  // on Windows it has at once. An image not read then is read at its exit.
  std::uint64_t imageAfterMs = 0;
  std::uint64_t newMessageDelayMs = 0;
  std::uint64_t exitMessageDelayMs = 0;
};

// The run of the next StartInOwnJob: its processes, the launcher first
// (the program started), and whether it can be put in a job; outside one
// only the launcher's end is heard. The launcher's exit code is always
// known, as its start's handle gives it. Without a script the start finds
// a launcher that ends at once with 0, alone in its job.
void ScriptJobRun(const std::vector<ScriptedProcess>& processes,
                  bool inJob = true);

// Every StartInOwnJob: the program asked for, and when, in simulated time.
struct LaunchCall {
  std::u16string application;
  std::uint64_t atMs;
};
const std::vector<LaunchCall>& LaunchCalls();

// Runs started and not yet ended (EndJobRun).
int OpenJobRuns();

// ReadTimeOfDay's answer at the last Reset, as milliseconds since
// 1601-01-01 UTC, and its bias; the simulated clock moves it on. After
// Reset: 2026-01-03 04:39:00.000 UTC, bias 0.
void SetTimeOfDay(std::uint64_t utcMs, std::int32_t biasMinutes);

// What ReadFolderSecurity answers for a folder (a Windows path, matched
// without regard to case) that exists. For any other it answers as Wine
// does, from the folder's Unix owner and mode: owned by this program's own
// account when it is the Unix user's (else by Anonymous, kOther), full
// control for SYSTEM and the owner, and for Everyone (kOther) reading, or
// reading and writing when others may write it.
void SetFolderSecurity(const std::u16string& folder,
                       const platform::FolderSecurity& security);

// The deploy operations that can be made to fail, as the real ones fail:
// the start (kFailed, status 8, not enough memory), reading a folder's
// security (access denied), making a folder (access denied), opening the
// log (a sharing violation), appending to it (a full disk) and renaming it.
enum class DeployOp {
  kStartInOwnJob,
  kReadFolderSecurity,
  kCreateAdministratorsFolder,
  kOpenLogFile,
  kAppendToLogFile,
  kRenameReplacing,
  kCount
};

// Makes the nth call (counted from 1 since the last Reset) of op fail; 0
// clears it.
void FailNthDeployCall(DeployOp op, int n);

}  // namespace host

#endif  // PATCHLAUNCHER_PLATFORM_HOST_HOST_DEPLOY_H_
