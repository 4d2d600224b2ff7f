// Windows implementation of what a run makes of the named objects of the
// machine: who made Windows Installer's mutex, the run lock and the jobs of
// the runs' patches, whether their holders count, and the run lock's
// private namespace.

#include "platform/windows/mutex.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace platform {
namespace {

// The functions of private namespaces (Vista and later), looked up at run
// time: a linked import would keep the launcher off older Windows.
using CreateBoundaryFn = HANDLE(WINAPI*)(LPCWSTR, ULONG);
using AddSidFn = BOOL(WINAPI*)(HANDLE*, PSID);
using DeleteBoundaryFn = VOID(WINAPI*)(HANDLE);
using CreateSpaceFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
using OpenSpaceFn = HANDLE(WINAPI*)(LPVOID, LPCWSTR);
using CloseSpaceFn = BOOLEAN(WINAPI*)(HANDLE, ULONG);

HMODULE Kernel32() { return ::GetModuleHandleW(L"kernel32.dll"); }

// S-1-5-32-544, the Administrators group, as a SID's bytes.
struct AdministratorsSid {
  BYTE revision;
  BYTE subAuthorityCount;
  BYTE authority[6];
  DWORD subAuthority[2];
};
const AdministratorsSid kAdministrators = {
    SID_REVISION,
    2,
    {0, 0, 0, 0, 0, 5},  // SECURITY_NT_AUTHORITY
    {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}};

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

}  // namespace

bool MakerCounts(HANDLE object, MakerRule rule) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                        &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // Windows gives every object an owner; Wine none to one made without a
  // security descriptor, as a program that stands in for Windows Installer
  // makes it under Wine.
  const bool counts =
      owner == nullptr
          ? rule == MakerRule::kInstaller
          : ::IsWellKnownSid(owner, WinLocalSystemSid) ||
                ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                (rule == MakerRule::kRunLock && IsOwnDefaultOwner(owner));
  ::LocalFree(descriptor);
  return counts;
}

HANDLE OpenCountedMutex(const char16_t* name, MakerRule rule,
                        MutexStanding* standing) {
  // The rights that both wait and release: a mutex taken by a wait that
  // could not release it again would stay held until this thread ends.
  HANDLE mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL,
                              FALSE, Wide(name));
  if (mutex == nullptr) {
    *standing = ::GetLastError() == ERROR_FILE_NOT_FOUND
                    ? MutexStanding::kFree
                    : MutexStanding::kUnknown;
    return nullptr;
  }
  if (!MakerCounts(mutex, rule)) {
    ::CloseHandle(mutex);
    *standing = MutexStanding::kNotCounted;
    return nullptr;
  }
  return mutex;
}

HANDLE OpenRunLockSpace(const char16_t* lock, SECURITY_ATTRIBUTES* attributes,
                        DWORD* error) {
  const HMODULE kernel32 = Kernel32();
  const auto createBoundary =
      FindFunction<CreateBoundaryFn>(kernel32, "CreateBoundaryDescriptorW");
  const auto addSid =
      FindFunction<AddSidFn>(kernel32, "AddSIDToBoundaryDescriptor");
  const auto deleteBoundary =
      FindFunction<DeleteBoundaryFn>(kernel32, "DeleteBoundaryDescriptor");
  const auto createSpace =
      FindFunction<CreateSpaceFn>(kernel32, "CreatePrivateNamespaceW");
  const auto openSpace =
      FindFunction<OpenSpaceFn>(kernel32, "OpenPrivateNamespaceW");
  *error = ERROR_NOT_SUPPORTED;
  if (createBoundary == nullptr || addSid == nullptr ||
      deleteBoundary == nullptr || createSpace == nullptr ||
      openSpace == nullptr) {
    return nullptr;
  }
  // Wine 8 has the first of them, which fails.
  HANDLE boundary = createBoundary(Wide(lock), 0);
  if (boundary == nullptr) return nullptr;
  HANDLE space = nullptr;
  // Only a token that holds every SID of the boundary makes or opens the
  // namespace.
  if (addSid(&boundary, const_cast<AdministratorsSid*>(&kAdministrators))) {
    if (attributes != nullptr) {
      space = createSpace(attributes, boundary, Wide(lock));
    }
    if (space == nullptr &&
        (attributes == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS)) {
      space = openSpace(boundary, Wide(lock));
    }
    *error = space == nullptr ? ::GetLastError() : ERROR_SUCCESS;
  }
  deleteBoundary(boundary);
  return space;
}

void CloseRunLockSpace(HANDLE space) {
  // Without PRIVATE_NAMESPACE_FLAG_DESTROY: the namespace stays for the
  // runs that opened it and wait in it, and goes with the last of them.
  if (const auto close =
          FindFunction<CloseSpaceFn>(Kernel32(), "ClosePrivateNamespace")) {
    close(space, 0);
  }
}

void RunLockName(const char16_t* lock, bool inSpace, DWORD markOf,
                 wchar_t* name) {
  // The lock's name is short and fixed: both forms fit kMaxPath units.
  if (markOf == 0) {
    ::wsprintfW(name, inSpace ? L"%s\\Lock" : L"Global\\%s", Wide(lock));
  } else {
    ::wsprintfW(name, inSpace ? L"%s\\Lock.%lu" : L"Global\\%s.%lu", Wide(lock),
                markOf);
  }
}

void JobName(const char16_t* lock, bool inSpace, DWORD nth, wchar_t* name) {
  ::wsprintfW(name, inSpace ? L"%s\\Job.%lu" : L"Global\\%s.Job.%lu",
              Wide(lock), nth);
}

AdministratorsOnly::AdministratorsOnly()
    : attributes_{sizeof attributes_, nullptr, FALSE} {
  ::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      kAdministratorsOnly, SDDL_REVISION_1, &attributes_.lpSecurityDescriptor,
      nullptr);
}

AdministratorsOnly::~AdministratorsOnly() {
  ::LocalFree(attributes_.lpSecurityDescriptor);
}

namespace {

// A mutex opened to wait on, now: taken and released at once when free.
MutexStanding StandingNow(HANDLE mutex) {
  const DWORD wait = ::WaitForSingleObject(mutex, 0);
  const bool taken = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  if (taken) ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
  return taken                  ? MutexStanding::kFree
         : wait == WAIT_TIMEOUT ? MutexStanding::kHeld
                                : MutexStanding::kUnknown;
}

}  // namespace

MutexStanding QueryInstallerMutex(const char16_t* name) {
  MutexStanding standing = MutexStanding::kUnknown;
  HANDLE mutex = OpenCountedMutex(name, MakerRule::kInstaller, &standing);
  return mutex != nullptr ? StandingNow(mutex) : standing;
}

MutexStanding QueryRunLock(const char16_t* lock) {
  DWORD error = ERROR_SUCCESS;
  HANDLE space = OpenRunLockSpace(lock, nullptr, &error);
  MutexStanding standing = MutexStanding::kUnknown;
  if (space == nullptr && error != ERROR_NOT_SUPPORTED) {
    // No run has made the namespace, or it may not be opened here.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? MutexStanding::kFree
               : MutexStanding::kUnknown;
  }
  wchar_t name[kMaxPath];
  RunLockName(lock, space != nullptr, 0, name);
  HANDLE mutex = OpenCountedMutex(Narrow(name), MakerRule::kRunLock, &standing);
  if (mutex != nullptr) standing = StandingNow(mutex);
  if (space != nullptr) CloseRunLockSpace(space);
  return standing;
}

namespace {

// What the run's job of that name holds: its processes added to jobs, or
// jobs->unknown set where it is there but cannot be opened or listed. A job
// under Global\ whose maker does not count, a squatter's, holds nothing of
// a run.
void AddJobProcesses(const wchar_t* name, bool inSpace, PatchJobs* jobs) {
  HANDLE job = ::OpenJobObjectW(JOB_OBJECT_QUERY | READ_CONTROL, FALSE, name);
  if (job == nullptr) {
    // ERROR_INVALID_HANDLE: another kind of object holds the name.
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_INVALID_HANDLE) {
      jobs->unknown = true;
    }
    return;
  }
  std::vector<std::uint32_t> ids;
  if (inSpace || MakerCounts(job, MakerRule::kRunLock)) {
    if (ListJobProcesses(FromHandle(job), &ids)) {
      jobs->processIds.insert(jobs->processIds.end(), ids.begin(), ids.end());
    } else {
      jobs->unknown = true;
    }
  }
  ::CloseHandle(job);
}

}  // namespace

PatchJobs QueryPatchJobs(const char16_t* lock) {
  PatchJobs jobs;
  DWORD error = ERROR_SUCCESS;
  HANDLE space = OpenRunLockSpace(lock, nullptr, &error);
  if (space == nullptr && error != ERROR_NOT_SUPPORTED) {
    // No run has made the namespace and nothing keeps it, or it may not be
    // opened here.
    jobs.unknown =
        error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    return jobs;
  }
  wchar_t name[kMaxPath];
  for (DWORD nth = 1; nth <= kPatchJobNames; ++nth) {
    JobName(lock, space != nullptr, nth, name);
    AddJobProcesses(name, space != nullptr, &jobs);
  }
  if (space != nullptr) CloseRunLockSpace(space);
  return jobs;
}

bool HoldsRunLock(const char16_t* lock, std::uint32_t processId) {
  DWORD error = ERROR_SUCCESS;
  HANDLE space = OpenRunLockSpace(lock, nullptr, &error);
  if (space == nullptr && error != ERROR_NOT_SUPPORTED) return false;
  wchar_t name[kMaxPath];
  RunLockName(lock, space != nullptr, processId, name);
  HANDLE mark = ::OpenMutexW(SYNCHRONIZE | READ_CONTROL, FALSE, name);
  // Only an administrator makes a mark in the namespace; under Global\ its
  // maker is judged as the lock's.
  const bool holds =
      mark != nullptr &&
      (space != nullptr || MakerCounts(mark, MakerRule::kRunLock));
  if (mark != nullptr) ::CloseHandle(mark);
  if (space != nullptr) CloseRunLockSpace(space);
  return holds;
}

}  // namespace platform
