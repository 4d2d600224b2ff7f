// Windows implementation of PatchDeploy's run of the launcher: the launcher
// in a job of its own with a completion port, and the job's messages with
// what can be read of each process.

// windows.h first: the other Windows headers need its types.
#include "platform/windows/wide.h"

#include <tlhelp32.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/deploy.h"
#include "platform/windows/scoped.h"

namespace platform {
namespace {

// Not in the headers for Windows XP, which this build names.
constexpr DWORD kQueryLimited = 0x1000;    // PROCESS_QUERY_LIMITED_INFORMATION
constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED

// A process of the job that is held open from its new-process message to
// its exit message.
struct Member {
  ScopedHandle opened;  // none for the launcher, whose handle the run holds
  HANDLE process = nullptr;  // opened's, or the launcher's
  bool imageGiven = false;
  std::u16string snapshotName;  // the snapshot's name, for want of a path
};

// Closed in the reverse of this order: the members first, the port last.
struct JobRun {
  ScopedHandle port;
  ScopedHandle job;
  ScopedHandle launcher;
  DWORD launcherId = 0;
  bool inJob = false;
  bool launcherEnded = false;  // its exit message was given
  std::map<DWORD, Member> members;
};

JobRun* RunOf(Handle run) { return reinterpret_cast<JobRun*>(run); }

using QueryImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

QueryImageName ImagePathQuery() {
  static const QueryImageName query = FindFunction<QueryImageName>(
      ::GetModuleHandleW(L"kernel32.dll"), "QueryFullProcessImageNameW");
  return query;
}

// Whether this Windows can tell a process's image path (Vista on).
bool CanReadImagePath() { return ImagePathQuery() != nullptr; }

// The full path of a process's image; empty when it cannot be had (Windows
// before Vista, which lacks the call, or under Wine a process that has not
// yet mapped its image, as at its new-process message).
std::u16string FullImagePath(HANDLE process) {
  const QueryImageName query = ImagePathQuery();
  if (query == nullptr || process == nullptr) return u"";
  std::vector<wchar_t> path(32768);
  DWORD size = static_cast<DWORD>(path.size());
  if (!query(process, 0, path.data(), &size)) return u"";
  return std::u16string(Narrow(path.data()), size);
}

// PROCESS_BASIC_INFORMATION of NtQueryInformationProcess (winternl.h), the
// class ProcessBasicInformation (0).
struct BasicInformation {
  LONG exitStatus;
  PVOID peb;
  ULONG_PTR affinityMask;
  LONG basePriority;
  ULONG_PTR processId;
  ULONG_PTR parentId;  // InheritedFromUniqueProcessId
};
using QueryProcess = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

// The parent of a process, from its handle; false when it cannot be had.
// Under Wine a snapshot taken at a process's new-process message was seen
// to lack it, when a machine was busy; its handle always tells.
bool ParentFromHandle(HANDLE process, DWORD* parentId) {
  static const QueryProcess query = FindFunction<QueryProcess>(
      ::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess");
  BasicInformation basic{};
  ULONG size = 0;
  if (query == nullptr || process == nullptr ||
      query(process, 0, &basic, sizeof basic, &size) != 0) {
    return false;
  }
  *parentId = static_cast<DWORD>(basic.parentId);
  return true;
}

// The parent and name of a process, from a snapshot; false when it is not
// in one (it has ended) or none can be taken.
bool FindInSnapshot(DWORD processId, DWORD* parentId, std::u16string* name) {
  const ScopedFileHandle snapshot(
      ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID != processId) continue;
    *parentId = entry.th32ParentProcessID;
    *name = Narrow(entry.szExeFile);
    return true;
  }
  return false;
}

// A handle to a member of the job: what IsProcessInJob needs (Wine takes
// only PROCESS_QUERY_INFORMATION for it), else the limited right that a
// protected process allows. Null when it cannot be opened, and when the
// process so opened is not in the job: it ended, and its identifier went
// to another process before this one asked.
ScopedHandle OpenMember(const JobRun& run, DWORD processId) {
  ScopedHandle process(
      ::OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, processId));
  if (!process.valid()) {
    process.reset(::OpenProcess(kQueryLimited | SYNCHRONIZE, FALSE, processId));
  }
  BOOL member = TRUE;
  if (process.valid() &&
      ::IsProcessInJob(process.get(), run.job.get(), &member) && !member) {
    process.reset();
  }
  return process;
}

void OnNewProcess(JobRun* run, DWORD processId, JobEvent* event) {
  Member member;
  if (processId == run->launcherId) {
    member.process = run->launcher.get();
  } else {
    member.opened = OpenMember(*run, processId);
    member.process = member.opened.get();
  }
  DWORD parentId = 0;
  event->parentKnown = ParentFromHandle(member.process, &parentId);
  event->image = FullImagePath(member.process);
  member.imageGiven = !event->image.empty();
  // A snapshot costs a look at every process of the machine (some ms under
  // Wine, for each new process): it is taken only where the handle does
  // not tell the parent, or no image path can be read at all (before
  // Vista).
  if (!event->parentKnown || !CanReadImagePath()) {
    event->parentKnown =
        FindInSnapshot(processId, &parentId, &member.snapshotName) ||
        event->parentKnown;
  }
  event->parentId = parentId;
  run->members[processId] = std::move(member);
}

void OnExit(JobRun* run, DWORD processId, JobEvent* event) {
  const auto found = run->members.find(processId);
  if (found == run->members.end()) return;  // it was never opened
  Member& member = found->second;
  DWORD code = 0;
  if (member.process != nullptr &&
      ::GetExitCodeProcess(member.process, &code)) {
    event->exitCodeKnown = true;
    event->exitCode = code;
  }
  if (!member.imageGiven) {
    event->image = FullImagePath(member.process);
    if (event->image.empty()) event->image = member.snapshotName;
  }
  run->members.erase(found);
}

// The launcher's exit, once: from its message, or, when that has not come
// although it has ended (outside a job, or a port that failed), from its
// handle.
bool LauncherExit(JobRun* run, JobEvent* event) {
  DWORD code = 0;
  if (run->launcherEnded ||
      ::WaitForSingleObject(run->launcher.get(), 0) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(run->launcher.get(), &code)) {
    return false;
  }
  run->launcherEnded = true;
  *event = JobEvent{};
  event->kind = JobEventKind::kExitProcess;
  event->processId = run->launcherId;
  event->atMs = ReadTimeOfDay().utcMs;
  event->exitCodeKnown = true;
  event->exitCode = code;
  const auto found = run->members.find(run->launcherId);
  if (found != run->members.end()) {
    event->image =
        found->second.imageGiven ? u"" : FullImagePath(run->launcher.get());
    run->members.erase(found);
  }
  return true;
}

// One message of the port turned into an event; false for a message that
// says nothing of the run's processes.
bool FromMessage(JobRun* run, DWORD message, DWORD processId, JobEvent* event) {
  *event = JobEvent{};
  event->processId = processId;
  event->atMs = ReadTimeOfDay().utcMs;
  switch (message) {
    case JOB_OBJECT_MSG_NEW_PROCESS:
      event->kind = JobEventKind::kNewProcess;
      OnNewProcess(run, processId, event);
      return true;
    case JOB_OBJECT_MSG_EXIT_PROCESS:
    case JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS:
      if (processId == run->launcherId && run->launcherEnded) return false;
      event->kind = message == JOB_OBJECT_MSG_EXIT_PROCESS
                        ? JobEventKind::kExitProcess
                        : JobEventKind::kAbnormalExit;
      OnExit(run, processId, event);
      if (processId == run->launcherId) run->launcherEnded = true;
      return true;
    case JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO:
      event->kind = JobEventKind::kActiveProcessZero;
      return true;
    default:
      return false;
  }
}

LaunchResult StartFailure(long* error) {
  *error = static_cast<long>(::GetLastError());
  switch (*error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return LaunchResult::kNotFound;
    case ERROR_ACCESS_DENIED:
    case kElevationRequired:
      return LaunchResult::kNotAllowed;
    default:
      return LaunchResult::kFailed;
  }
}

// The job with its port, or false: the port is tied to the job before any
// process is in it, so that the first new-process message is the
// launcher's.
bool MakeJob(JobRun* run) {
  run->job.reset(::CreateJobObjectW(nullptr, nullptr));
  run->port.reset(
      ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (!run->job.valid() || !run->port.valid()) return false;
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT port{};
  port.CompletionKey = run->job.get();
  port.CompletionPort = run->port.get();
  // The limits in the extended record, which every Windows takes: Wine 8
  // refuses the basic one from a 32-bit program.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  return ::SetInformationJobObject(run->job.get(),
                                   JobObjectAssociateCompletionPortInformation,
                                   &port, sizeof port) &&
         ::SetInformationJobObject(run->job.get(),
                                   JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits);
}

}  // namespace

LaunchResult StartInOwnJob(const std::u16string& application, Handle* run,
                           std::uint32_t* processId, long* error) {
  const std::u16string line = u"\"" + application + u"\"";
  std::vector<wchar_t> commandLine(line.begin(), line.end());
  commandLine.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job: a process it started before would be
  // outside it.
  if (!::CreateProcessW(Wide(application.c_str()), commandLine.data(), nullptr,
                        nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process)) {
    return StartFailure(error);
  }
  const ScopedHandle thread(process.hThread);
  auto own = std::make_unique<JobRun>();
  own->launcher.reset(process.hProcess);
  own->launcherId = process.dwProcessId;
  own->inJob = MakeJob(own.get()) &&
               ::AssignProcessToJobObject(own->job.get(), process.hProcess);
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    // It never ran a single instruction, and would wait for ever.
    *error = static_cast<long>(::GetLastError());
    ::TerminateProcess(process.hProcess, 1);
    return LaunchResult::kFailed;
  }
  const bool inJob = own->inJob;
  *run = reinterpret_cast<Handle>(own.release());
  *processId = process.dwProcessId;
  return inJob ? LaunchResult::kInJob : LaunchResult::kOutsideJob;
}

bool NextJobEvent(Handle handle, std::uint32_t timeoutMs, JobEvent* event) {
  JobRun* run = RunOf(handle);
  if (!run->inJob) {
    ::WaitForSingleObject(run->launcher.get(), timeoutMs);
    return LauncherExit(run, event);
  }
  const DWORD start = ::GetTickCount();
  for (;;) {
    const DWORD elapsed = ::GetTickCount() - start;
    const DWORD left = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED overlapped = nullptr;
    if (!::GetQueuedCompletionStatus(run->port.get(), &message, &key,
                                     &overlapped, left)) {
      // Nothing in time, or a port that fails: the launcher's end is still
      // heard from its handle.
      return LauncherExit(run, event);
    }
    const DWORD processId =
        static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(overlapped));
    if (FromMessage(run, message, processId, event)) return true;
  }
}

void EndJobRun(Handle handle) { delete RunOf(handle); }

}  // namespace platform
