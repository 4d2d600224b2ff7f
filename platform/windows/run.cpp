// Windows implementation of the operations by which the launcher's run acts
// on the machine or waits on it, and of the launcher's own path: ending a
// process and waiting for it, running the interpreter in a job, pausing,
// and the named mutexes. The preview links answers of its own in their
// place (preview/swapped_operations.cpp), so it can end, start and wait for
// nothing.

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

// The access that both waits and releases: a mutex taken by a wait that
// could not release it again would stay held until this thread ends.
constexpr DWORD kMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// Whether a wait gave the mutex to this thread: WAIT_ABANDONED too, as its
// holder ended without releasing it.
bool Took(DWORD wait) {
  return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

// The owner of this process's new objects (TokenOwner): the administrators
// for an elevated administrator, the user's own account otherwise.
bool IsOwnDefaultOwner(PSID owner) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return false;
  }
  DWORD size = 0;
  ::GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
  bool same = false;
  if (size > 0) {
    void* buffer = ::LocalAlloc(LPTR, size);
    if (buffer != nullptr &&
        ::GetTokenInformation(token, TokenOwner, buffer, size, &size)) {
      same = ::EqualSid(static_cast<TOKEN_OWNER*>(buffer)->Owner, owner) != 0;
    }
    ::LocalFree(buffer);
  }
  ::CloseHandle(token);
  return same;
}

// Whether a mutex that existed before this process asked for it was made by
// SYSTEM, the administrators or a program like this one: any other owner
// made it to stand in the way.
bool IsMadeByAdministrators(HANDLE mutex) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                        &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool trusted = owner != nullptr &&
                       (::IsWellKnownSid(owner, WinLocalSystemSid) ||
                        ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                        IsOwnDefaultOwner(owner));
  ::LocalFree(descriptor);
  return trusted;
}

// A job for one interpreter and what it starts: a process may leave it when
// it asks to (CREATE_BREAKAWAY_FROM_JOB), and closing it ends nobody, as no
// JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE is set. The limits go in the extended
// record, which every Windows takes: Wine 8 refuses the basic one from a
// 32-bit program (ERROR_INVALID_PARAMETER). Null when none can be made.
HANDLE MakeJob() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation,
                                 &limits, sizeof limits)) {
    ::CloseHandle(job);
    return nullptr;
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
                           ConsoleUse console, std::int32_t* exitStatus,
                           Handle* job) {
  *job = kNoHandle;
  // CreateProcessW may write into the command line, so it gets its own copy;
  // the environment block is only read.
  const std::u16string line = argv0 + u' ' + arguments;
  std::vector<wchar_t> commandLine(line.begin(), line.end());
  commandLine.push_back(L'\0');
  // Suspended until it is in its job: a process it started before would be
  // outside it.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  if (console == ConsoleUse::kNoWindow) flags |= CREATE_NO_WINDOW;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(Wide(application.c_str()), commandLine.data(), nullptr,
                        nullptr, TRUE, flags,
                        const_cast<char16_t*>(environment.c_str()), nullptr,
                        &startup, &process)) {
    return StartFailure();
  }
  HANDLE ownJob = MakeJob();
  if (ownJob != nullptr &&
      !::AssignProcessToJobObject(ownJob, process.hProcess)) {
    ::CloseHandle(ownJob);  // it runs as it would without one
    ownJob = nullptr;
  }
  if (::ResumeThread(process.hThread) == static_cast<DWORD>(-1)) {
    // It never ran a single instruction, and would wait for ever.
    ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    if (ownJob != nullptr) ::CloseHandle(ownJob);
    return StartResult::kFailed;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL got = ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  *exitStatus = got ? static_cast<std::int32_t>(code) : -1;
  *job = FromHandle(ownJob);
  return StartResult::kStarted;
}

void Pause(std::uint32_t ms) { ::Sleep(ms); }

bool WaitForMutexFree(const char16_t* name, std::uint32_t timeoutMs) {
  HANDLE mutex = ::OpenMutexW(kMutexAccess, FALSE, Wide(name));
  if (mutex == nullptr) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  const bool free = Took(::WaitForSingleObject(mutex, timeoutMs));
  if (free) ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
  return free;
}

Handle TakeMachineMutex(const char16_t* name) {
  // Full rights for SYSTEM and the administrators, none for anyone else, so
  // that no program of a user can hold it once it is there.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;;GA;;;SY)(A;;GA;;;BA)", SDDL_REVISION_1, &descriptor,
          nullptr)) {
    return kNoHandle;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE mutex = ::CreateMutexW(&attributes, FALSE, Wide(name));
  const DWORD created = ::GetLastError();
  ::LocalFree(descriptor);
  if (mutex == nullptr) return kNoHandle;
  if (created == ERROR_ALREADY_EXISTS && !IsMadeByAdministrators(mutex)) {
    ::CloseHandle(mutex);
    return kNoHandle;
  }
  if (!Took(::WaitForSingleObject(mutex, INFINITE))) {
    ::CloseHandle(mutex);
    return kNoHandle;
  }
  return FromHandle(mutex);
}

void ReleaseMachineMutex(Handle mutex) {
  ::ReleaseMutex(ToHandle(mutex));
  ::CloseHandle(ToHandle(mutex));
}

}  // namespace platform
