// Operations that only PatchDeploy uses: starting the package's launcher in
// a job of its own and hearing the job's messages, the time of day, and its
// log file, where only the administrators may write. Neither the launcher
// nor the preview links them. platform/windows/deploy_*.cpp implement them
// with Win32, platform/host/deploy_*.cpp without Windows.
#ifndef PATCHLAUNCHER_PLATFORM_DEPLOY_H_
#define PATCHLAUNCHER_PLATFORM_DEPLOY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// --- The time of day -------------------------------------------------------

struct TimeOfDay {
  std::uint64_t utcMs;  // milliseconds since 1601-01-01 UTC (FILETIME / 10^4)
  // Minutes to add to the local time to get UTC, the daylight or standard
  // bias in force included: 300 in New York in winter, -60 in Berlin.
  std::int32_t biasMinutes;
};

// Now (GetSystemTimeAsFileTime), with the time zone's bias in force
// (GetTimeZoneInformation: Bias, plus DaylightBias or StandardBias as it
// answers); a bias of 0 when the zone cannot be had.
TimeOfDay ReadTimeOfDay();

// The calling thread's identifier (GetCurrentThreadId).
std::uint32_t CurrentThreadId();

// --- The launcher in a job of its own ----------------------------------------

enum class LaunchResult {
  kInJob,       // it runs in the job; its messages follow
  kOutsideJob,  // it runs, but in no job of this program's: only its end
                // is heard (a job of the caller's that takes no nested one,
                // before Windows 8)
  kNotFound,    // the program does not exist
  kNotAllowed,  // it may not be started so (access denied; elevation)
  kFailed,      // it could not be started for any other reason
};

// Starts application (an absolute path) with the command line of its path
// between quotes, inheriting handles, environment, current directory and
// console, created suspended (CreateProcessW with CREATE_SUSPENDED), in a
// new job (CreateJobObjectW) with a completion port (CreateIoCompletionPort,
// JobObjectAssociateCompletionPortInformation) that lets a process leave it
// when it asks (JOB_OBJECT_LIMIT_BREAKAWAY_OK, as the launcher's own jobs
// do) and ends none when closed (no JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE), then
// resumed (AssignProcessToJobObject, ResumeThread). On kInJob and
// kOutsideJob *run holds the run, for NextJobEvent and EndJobRun, and
// *processId the program's; *error holds GetLastError of a start that
// failed.
LaunchResult StartInOwnJob(const std::u16string& application, Handle* run,
                           std::uint32_t* processId, long* error);

enum class JobEventKind {
  kNewProcess,         // JOB_OBJECT_MSG_NEW_PROCESS
  kExitProcess,        // JOB_OBJECT_MSG_EXIT_PROCESS
  kAbnormalExit,       // JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS
  kActiveProcessZero,  // JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO: none is left
};

// One message of the job's port, with what could be read of its process at
// that moment.
struct JobEvent {
  JobEventKind kind;
  std::uint32_t processId;
  std::uint64_t atMs;  // ReadTimeOfDay's utcMs when the port gave it
  // Its parent, read at the new-process message: from its handle
  // (NtQueryInformationProcess, ProcessBasicInformation's
  // InheritedFromUniqueProcessId), or else from a process snapshot
  // (PROCESSENTRY32W's th32ParentProcessID); not known when the process had
  // ended by then.
  bool parentKnown = false;
  std::uint32_t parentId = 0;
  // Its image: the full path (QueryFullProcessImageNameW on a handle
  // opened at the new-process message, asked again at the exit message
  // when a process that has only just been made has none yet, as under
  // Wine), or else the snapshot's file name alone; empty when neither could
  // be had (it ended before it could be opened). Given once, at the first
  // message that has it.
  std::u16string image;
  // The exit messages: its exit code (GetExitCodeProcess on that handle);
  // not known without one.
  bool exitCodeKnown = false;
  std::uint32_t exitCode = 0;
};

// Waits at most timeoutMs for the run's next message
// (GetQueuedCompletionStatus) and fills event; false when none came in
// time. The new-process message opens the process
// (PROCESS_QUERY_INFORMATION or PROCESS_QUERY_LIMITED_INFORMATION, and
// SYNCHRONIZE) and keeps the handle, so that its identifier names no other
// process until its exit message, which closes it; a process that is not a
// member of the job (IsProcessInJob: its identifier went to another before
// it was opened) is taken as ended before it could be opened. The
// launcher's exit message always has its exit code (the handle of its
// start); outside a job it is the only message, given once the launcher
// has ended (WaitForSingleObject), and none follows.
bool NextJobEvent(Handle run, std::uint32_t timeoutMs, JobEvent* event);

// Closes the run: the job, which ends none of its processes, its port and
// every process handle it holds (CloseHandle).
void EndJobRun(Handle run);

// --- The log's folder and file -------------------------------------------

// Who an entry of a security descriptor names, in the terms that decide
// whether someone other than the administrators may write.
enum class Trustee {
  kSystem,            // S-1-5-18
  kAdministrators,    // S-1-5-32-544
  kTrustedInstaller,  // NT SERVICE\TrustedInstaller
  kOwnAccount,        // this program's own user (TokenUser)
  kCreatorOwner,      // S-1-3-0: stands for the creator in inherited entries
  kOwnerRights,       // S-1-3-4: limits what the owner may do
  kOther,             // anyone else: a user, Users, Everyone, ...
};

// One entry of a DACL (ACCESS_ALLOWED_ACE or ACCESS_DENIED_ACE; others, such
// as object or callback entries, as kOther allowing all).
struct AccessEntry {
  Trustee trustee;
  bool allows;       // an allowing entry, not a denying one
  bool inheritOnly;  // INHERIT_ONLY_ACE: it applies only to what is below
  std::uint32_t mask;
};

struct FolderSecurity {
  Trustee owner;
  bool hasDacl;  // false: a null DACL, which lets everyone do everything
  std::vector<AccessEntry> entries;
};

// The owner and DACL of a folder (GetNamedSecurityInfoW, SE_FILE_OBJECT).
// Returns Windows' status: kErrorSuccess, kErrorFileNotFound or 3
// (ERROR_PATH_NOT_FOUND) for a folder that is not there, or another.
long ReadFolderSecurity(const char16_t* folder, FolderSecurity* security);

// Creates a folder whose DACL is its own, protected from inheritance: full
// control for SYSTEM and the administrators, reading for the users
// (CreateDirectoryW with "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)
// (A;OICI;0x1200a9;;;BU)"), so that none but the administrators may write
// what it holds. False with *error (183, ERROR_ALREADY_EXISTS, for one
// already there) when it is not made.
bool CreateAdministratorsFolder(const char16_t* folder, long* error);

// Opens a file for appending, making it when it is not there (CreateFileW,
// FILE_APPEND_DATA, sharing reading and writing, OPEN_ALWAYS,
// FILE_FLAG_OPEN_REPARSE_POINT, so that a link at path is opened as itself
// and never followed), and gives its size (GetFileSizeEx). kNoHandle, with
// *error, when it cannot be opened so, and when it is no plain file of one
// name (GetFileInformationByHandle: a folder, a reparse point, or a file of
// more names than one, a hard link): writing there would write elsewhere.
Handle OpenLogFile(const char16_t* path, std::uint64_t* size, long* error);

// Appends text as UTF-8 (WriteFile); false when not all of it was written.
bool AppendToLogFile(Handle file, const std::u16string& text);

// Closes a file that OpenLogFile opened (CloseHandle).
void CloseLogFile(Handle file);

// Renames a file, replacing one of the new name (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING); false when it is not renamed.
bool RenameReplacing(const char16_t* from, const char16_t* to);

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_DEPLOY_H_
