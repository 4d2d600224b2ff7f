// Windows implementation of the operations by which the launcher's run acts
// on the machine or waits on it, and of the launcher's own path: hiding its
// console, the warning in a box or to a session, ending a process and
// waiting for it, running the interpreter in a job, pausing, and the named
// mutexes. The preview links answers of its own in their place
// (preview/swapped_operations.cpp), so it can show, end, start and wait for
// nothing.

// windows.h first: the other Windows headers need its types.
#include "platform/windows/wide.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/mutex.h"

namespace platform {
namespace {

using WtsSendMessageFn = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, DWORD, LPWSTR,
                                       DWORD, DWORD, DWORD, DWORD*, BOOL);

// Whether a wait gave the mutex to this thread: WAIT_ABANDONED too, as its
// holder ended without releasing it.
bool Took(DWORD wait) {
  return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

// What a run holds while it holds the run lock, closed in the reverse of
// this order.
struct HeldRunLock {
  ScopedSpace space;  // the namespace; none for the Global one
  ScopedHandle mutex;
  ScopedHandle mark;
};

// The job for one interpreter and what it starts, under the first of the
// run's job names that nothing holds: the verify step finds a job by its
// name once the launcher has gone. A name that exists is another's (an
// earlier run's work, kept by its leftovers, or a squatter's job, which
// would then hold the patches): the next is tried, and with none left the
// job has no name. None when no job can be made.
ScopedHandle CreatePatchJob(const char16_t* lock) {
  AdministratorsOnly rights;
  LockSpaceLook where;
  // A job in the namespace is named through its alias, which this process
  // resolves only while it holds the namespace open.
  const ScopedSpace space = rights.made()
                                ? OpenRunLockSpace(lock, rights.get(), &where)
                                : ScopedSpace();
  ScopedHandle job;
  wchar_t name[kMaxPath];
  for (DWORD nth = 1; rights.made() && !job.valid() && nth <= kPatchJobNames;
       ++nth) {
    JobName(lock, space.valid(), nth, name);
    ::SetLastError(ERROR_SUCCESS);
    job.reset(::CreateJobObjectW(rights.get(), name));
    if (job.valid() && ::GetLastError() == ERROR_ALREADY_EXISTS) job.reset();
  }
  if (!job.valid()) job.reset(::CreateJobObjectW(nullptr, nullptr));
  return job;
}

// A job for one interpreter and what it starts: a process may leave it when
// it asks to (CREATE_BREAKAWAY_FROM_JOB), and closing it ends nobody, as no
// JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE is set. The limits go in the extended
// record, which every Windows takes: Wine 8 refuses the basic one from a
// 32-bit program (ERROR_INVALID_PARAMETER). None when none can be made.
ScopedHandle MakeJob(const char16_t* lock) {
  ScopedHandle job = CreatePatchJob(lock);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  if (job.valid() &&
      !::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation,
                                 &limits, sizeof limits)) {
    job.reset();
  }
  return job;
}

StartResult StartFailure() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return StartResult::kNotFound;
    case ERROR_ACCESS_DENIED:
      return StartResult::kNotAllowed;
    default:
      return StartResult::kFailed;
  }
}

}  // namespace

std::uint32_t GetExecutablePath(char16_t* buffer, std::uint32_t size) {
  return ::GetModuleFileNameW(nullptr, Wide(buffer), size);
}

void HideConsoleWindow() { ::ShowWindow(::GetConsoleWindow(), SW_HIDE); }

void ShowMessageBox(const char16_t* text, const char16_t* caption,
                    std::uint32_t style) {
  ::MessageBoxW(nullptr, Wide(text), Wide(caption), style);
}

void SendMessageToSession(std::uint32_t session, const char16_t* text,
                          const char16_t* caption, std::uint32_t style) {
  const ScopedLibrary wtsapi32(LoadSystemDll(L"wtsapi32.dll"));
  if (auto send =
          FindFunction<WtsSendMessageFn>(wtsapi32.get(), "WTSSendMessageW")) {
    // Writable copies, their lengths in bytes, as WTSSendMessageW takes them.
    std::u16string title(caption);
    std::u16string message(text);
    DWORD response = 0;
    HANDLE thisServer = nullptr;  // WTS_CURRENT_SERVER_HANDLE
    send(thisServer, session, Wide(&title[0]),
         DWORD(title.size() * sizeof(wchar_t)), Wide(&message[0]),
         DWORD(message.size() * sizeof(wchar_t)), style, 0, &response, FALSE);
  }
}

void EndProcess(Handle process, std::uint32_t exitCode) {
  ::TerminateProcess(ToHandle(process), exitCode);
}

bool WaitForHandle(Handle object, std::uint32_t timeoutMs) {
  return ::WaitForSingleObject(ToHandle(object), timeoutMs) == WAIT_OBJECT_0;
}

StartResult RunInterpreter(const std::u16string& application,
                           const std::u16string& argv0,
                           const std::u16string& arguments,
                           const std::u16string& environment,
                           ConsoleUse console, const char16_t* lock,
                           std::int32_t* exitStatus, Handle* job) {
  *job = kNoHandle;
  // CreateProcessW may write into the command line, so it gets its own
  // copy, zero-ended as a string's buffer is; the environment block is only
  // read.
  std::u16string commandLine = argv0 + u' ' + arguments;
  // Suspended until it is in its job: a process it started before would be
  // outside it.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  if (console == ConsoleUse::kNoWindow) flags |= CREATE_NO_WINDOW;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(Wide(application.c_str()), Wide(&commandLine[0]),
                        nullptr, nullptr, TRUE, flags,
                        const_cast<char16_t*>(environment.c_str()), nullptr,
                        &startup, &started)) {
    return StartFailure();
  }
  const ScopedHandle process(started.hProcess), thread(started.hThread);
  ScopedHandle ownJob = MakeJob(lock);
  if (ownJob.valid() &&
      !::AssignProcessToJobObject(ownJob.get(), process.get())) {
    ownJob.reset();  // it runs as it would without one
  }
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    // It never ran a single instruction, and would wait for ever.
    ::TerminateProcess(process.get(), 1);
    return StartResult::kFailed;
  }
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  const BOOL got = ::GetExitCodeProcess(process.get(), &code);
  *exitStatus = got ? static_cast<std::int32_t>(code) : -1;
  *job = FromHandle(ownJob.release());
  return StartResult::kStarted;
}

void KeepJobNameWith(Handle job, const char16_t* lock,
                     const std::vector<std::uint32_t>& processIds) {
  LockSpaceLook where;
  const ScopedSpace space = OpenRunLockSpace(lock, nullptr, &where);
  const HANDLE self = ::GetCurrentProcess();
  for (const std::uint32_t id : processIds) {
    const ScopedHandle process(::OpenProcess(PROCESS_DUP_HANDLE, FALSE, id));
    if (!process.valid()) continue;
    // Query rights alone: the process could do nothing else with the job.
    // The namespace too: with its last handle closed it can no longer be
    // opened, though the job's name in it lives on. The copies are the
    // process's, never closed here.
    HANDLE copy = nullptr;
    ::DuplicateHandle(self, ToHandle(job), process.get(), &copy,
                      JOB_OBJECT_QUERY, FALSE, 0);
    if (space.valid()) {
      ::DuplicateHandle(self, space.get(), process.get(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    }
  }
}

void Pause(std::uint32_t ms) { ::Sleep(ms); }

MutexLook WaitForMutex(const char16_t* name, std::uint32_t waitFor,
                       std::uint32_t timeoutMs) {
  return LookAt(name, SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, waitFor,
                timeoutMs);
}

Handle TakeRunLock(const char16_t* lock, std::uint32_t counted) {
  AdministratorsOnly rights;
  if (!rights.made()) return kNoHandle;
  LockSpaceLook where;
  // Where the namespace cannot be had, the lock is the Global one, as it is
  // where Windows makes none: only an administrator could keep a launcher
  // out of the namespace.
  std::unique_ptr<HeldRunLock> held(
      new HeldRunLock{OpenRunLockSpace(lock, rights.get(), &where), {}, {}});
  const bool inSpace = held->space.valid();
  wchar_t name[kMaxPath];
  RunLockName(lock, inSpace, 0, name);
  held->mutex.reset(::CreateMutexW(rights.get(), FALSE, name));
  // In the namespace only an administrator can have made it.
  const bool counts = held->mutex.valid() &&
                      (inSpace || ::GetLastError() != ERROR_ALREADY_EXISTS ||
                       (OwnerBit(OwnerOf(held->mutex.get())) & counted) != 0);
  if (!counts || !Took(::WaitForSingleObject(held->mutex.get(), INFINITE))) {
    return kNoHandle;
  }
  // Without its mark, a launcher that a patch starts waits for this run.
  RunLockName(lock, inSpace, ::GetCurrentProcessId(), name);
  held->mark.reset(::CreateMutexW(rights.get(), FALSE, name));
  return FromHandle(held.release());
}

void ReleaseRunLock(Handle lock) {
  const std::unique_ptr<HeldRunLock> held(reinterpret_cast<HeldRunLock*>(lock));
  ::ReleaseMutex(held->mutex.get());
}

}  // namespace platform
