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
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY,
                          token.receive())) {
    return false;
  }
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenOwner, nullptr, 0, &size);
  if (size == 0) return false;
  const ScopedLocal buffer(::LocalAlloc(LPTR, size));
  return buffer.valid() &&
         ::GetTokenInformation(token.get(), TokenOwner, buffer.get(), size,
                               &size) &&
         ::EqualSid(static_cast<TOKEN_OWNER*>(buffer.get())->Owner, owner);
}

// A boundary descriptor, deleted on every return path by the function
// that was looked up beside the one that made it.
struct Boundary {
  using DeleteFn = VOID(WINAPI*)(HANDLE);
  HANDLE handle;
  DeleteFn remove;
  ~Boundary() {
    if (handle != nullptr) remove(handle);
  }
};

}  // namespace

bool MakerCounts(HANDLE object, MakerRule rule) {
  PSID owner = nullptr;
  ScopedLocal descriptor;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                        &owner, nullptr, nullptr, nullptr,
                        descriptor.receive()) != ERROR_SUCCESS) {
    return false;
  }
  // Windows gives every object an owner; Wine none to one made without a
  // security descriptor, as a program that stands in for Windows Installer
  // makes it under Wine.
  return owner == nullptr
             ? rule == MakerRule::kInstaller
             : ::IsWellKnownSid(owner, WinLocalSystemSid) ||
                   ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                   (rule == MakerRule::kRunLock && IsOwnDefaultOwner(owner));
}

ScopedHandle OpenCountedMutex(const char16_t* name, MakerRule rule,
                              MutexStanding* standing) {
  // The rights that both wait and release: a mutex taken by a wait that
  // could not release it again would stay held until this thread ends.
  ScopedHandle mutex(::OpenMutexW(
      SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, FALSE, Wide(name)));
  if (!mutex.valid()) {
    *standing = ::GetLastError() == ERROR_FILE_NOT_FOUND
                    ? MutexStanding::kFree
                    : MutexStanding::kUnknown;
  } else if (!MakerCounts(mutex.get(), rule)) {
    mutex.reset();
    *standing = MutexStanding::kNotCounted;
  }
  return mutex;
}

ScopedSpace OpenRunLockSpace(const char16_t* lock,
                             SECURITY_ATTRIBUTES* attributes, DWORD* error) {
  const HMODULE kernel32 = Kernel32();
  const auto createBoundary =
      FindFunction<CreateBoundaryFn>(kernel32, "CreateBoundaryDescriptorW");
  const auto addSid =
      FindFunction<AddSidFn>(kernel32, "AddSIDToBoundaryDescriptor");
  const auto deleteBoundary =
      FindFunction<Boundary::DeleteFn>(kernel32, "DeleteBoundaryDescriptor");
  const auto createSpace =
      FindFunction<CreateSpaceFn>(kernel32, "CreatePrivateNamespaceW");
  const auto openSpace =
      FindFunction<OpenSpaceFn>(kernel32, "OpenPrivateNamespaceW");
  *error = ERROR_NOT_SUPPORTED;
  if (createBoundary == nullptr || addSid == nullptr ||
      deleteBoundary == nullptr || createSpace == nullptr ||
      openSpace == nullptr) {
    return ScopedSpace();
  }
  // Wine 8 has the first of them, which fails.
  Boundary boundary{createBoundary(Wide(lock), 0), deleteBoundary};
  // Only a token that holds every SID of the boundary makes or opens the
  // namespace.
  if (boundary.handle == nullptr ||
      !addSid(&boundary.handle,
              const_cast<AdministratorsSid*>(&kAdministrators))) {
    return ScopedSpace();
  }
  ScopedSpace space(attributes != nullptr
                        ? createSpace(attributes, boundary.handle, Wide(lock))
                        : nullptr);
  if (!space.valid() &&
      (attributes == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS)) {
    space.reset(openSpace(boundary.handle, Wide(lock)));
  }
  *error = space.valid() ? ERROR_SUCCESS : ::GetLastError();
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
  return taken                  ? MutexStanding::kFree
         : wait == WAIT_TIMEOUT ? MutexStanding::kHeld
                                : MutexStanding::kUnknown;
}

}  // namespace

MutexStanding QueryInstallerMutex(const char16_t* name) {
  MutexStanding standing = MutexStanding::kUnknown;
  const ScopedHandle mutex =
      OpenCountedMutex(name, MakerRule::kInstaller, &standing);
  return mutex.valid() ? StandingNow(mutex.get()) : standing;
}

MutexStanding QueryRunLock(const char16_t* lock) {
  DWORD error = ERROR_SUCCESS;
  const ScopedSpace space = OpenRunLockSpace(lock, nullptr, &error);
  if (!space.valid() && error != ERROR_NOT_SUPPORTED) {
    // No run has made the namespace, or it may not be opened here.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? MutexStanding::kFree
               : MutexStanding::kUnknown;
  }
  wchar_t name[kMaxPath];
  RunLockName(lock, space.valid(), 0, name);
  MutexStanding standing = MutexStanding::kUnknown;
  const ScopedHandle mutex =
      OpenCountedMutex(Narrow(name), MakerRule::kRunLock, &standing);
  return mutex.valid() ? StandingNow(mutex.get()) : standing;
}

namespace {

// What the run's job of that name holds: its processes added to jobs, or
// jobs->unknown set where it is there but cannot be opened or listed. A job
// under Global\ whose maker does not count, a squatter's, holds nothing of
// a run.
void AddJobProcesses(const wchar_t* name, bool inSpace, PatchJobs* jobs) {
  const ScopedHandle job(
      ::OpenJobObjectW(JOB_OBJECT_QUERY | READ_CONTROL, FALSE, name));
  if (!job.valid()) {
    // ERROR_INVALID_HANDLE: another kind of object holds the name.
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_INVALID_HANDLE) {
      jobs->unknown = true;
    }
    return;
  }
  if (!inSpace && !MakerCounts(job.get(), MakerRule::kRunLock)) return;
  std::vector<std::uint32_t> ids;
  if (ListJobProcesses(FromHandle(job.get()), &ids)) {
    jobs->processIds.insert(jobs->processIds.end(), ids.begin(), ids.end());
  } else {
    jobs->unknown = true;
  }
}

}  // namespace

PatchJobs QueryPatchJobs(const char16_t* lock) {
  PatchJobs jobs;
  DWORD error = ERROR_SUCCESS;
  const ScopedSpace space = OpenRunLockSpace(lock, nullptr, &error);
  if (!space.valid() && error != ERROR_NOT_SUPPORTED) {
    // No run has made the namespace and nothing keeps it, or it may not be
    // opened here.
    jobs.unknown =
        error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    return jobs;
  }
  wchar_t name[kMaxPath];
  for (DWORD nth = 1; nth <= kPatchJobNames; ++nth) {
    JobName(lock, space.valid(), nth, name);
    AddJobProcesses(name, space.valid(), &jobs);
  }
  return jobs;
}

bool HoldsRunLock(const char16_t* lock, std::uint32_t processId) {
  DWORD error = ERROR_SUCCESS;
  const ScopedSpace space = OpenRunLockSpace(lock, nullptr, &error);
  if (!space.valid() && error != ERROR_NOT_SUPPORTED) return false;
  wchar_t name[kMaxPath];
  RunLockName(lock, space.valid(), processId, name);
  const ScopedHandle mark(
      ::OpenMutexW(SYNCHRONIZE | READ_CONTROL, FALSE, name));
  // Only an administrator makes a mark in the namespace; under Global\ its
  // maker is judged as the lock's.
  return mark.valid() &&
         (space.valid() || MakerCounts(mark.get(), MakerRule::kRunLock));
}

}  // namespace platform
