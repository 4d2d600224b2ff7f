// Windows implementation of the looks at the named objects of the machine:
// Windows Installer's mutex, the run lock, its marks and the jobs of the
// runs' patches, with their owners, and the run lock's private namespace.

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
  // The record and the SID it points to, which is never longer than
  // SECURITY_MAX_SID_SIZE.
  union {
    TOKEN_OWNER record;
    BYTE bytes[sizeof(TOKEN_OWNER) + SECURITY_MAX_SID_SIZE];
  } buffer;
  DWORD size = 0;
  return ::GetTokenInformation(token.get(), TokenOwner, &buffer, sizeof buffer,
                               &size) &&
         ::EqualSid(buffer.record.Owner, owner);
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

ObjectOwner OwnerOf(HANDLE object) {
  PSID owner = nullptr;
  ScopedLocal descriptor;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                        &owner, nullptr, nullptr, nullptr,
                        descriptor.receive()) != ERROR_SUCCESS) {
    return ObjectOwner::kUnread;
  }
  // Windows gives every object an owner; Wine none to one made without a
  // security descriptor, as a program that stands in for Windows Installer
  // makes it under Wine.
  if (owner == nullptr) return ObjectOwner::kNone;
  if (::IsWellKnownSid(owner, WinLocalSystemSid)) return ObjectOwner::kSystem;
  if (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
    return ObjectOwner::kAdministrators;
  }
  return IsOwnDefaultOwner(owner) ? ObjectOwner::kOwnDefault
                                  : ObjectOwner::kOther;
}

MutexLook LookAt(const char16_t* name, DWORD access, std::uint32_t waitFor,
                 DWORD timeoutMs) {
  MutexLook look;
  const ScopedHandle mutex(::OpenMutexW(access, FALSE, Wide(name)));
  if (!mutex.valid()) {
    look.openError = static_cast<long>(::GetLastError());
    return look;
  }
  look.owner = OwnerOf(mutex.get());
  look.waited = (OwnerBit(look.owner) & waitFor) != 0;
  if (look.waited) {
    look.wait = ::WaitForSingleObject(mutex.get(), timeoutMs);
    if (look.wait == WAIT_OBJECT_0 || look.wait == WAIT_ABANDONED) {
      ::ReleaseMutex(mutex.get());
    }
  }
  return look;
}

ScopedSpace OpenRunLockSpace(const char16_t* lock,
                             SECURITY_ATTRIBUTES* attributes,
                             LockSpaceLook* look) {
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
  *look = {LockSpace::kGlobal, ERROR_SUCCESS};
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
  *look = space.valid() ? LockSpaceLook{LockSpace::kNamespace, ERROR_SUCCESS}
                        : LockSpaceLook{LockSpace::kUnopened,
                                        static_cast<long>(::GetLastError())};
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

MutexLook LookAtMutex(const char16_t* name, std::uint32_t waitFor) {
  return LookAt(name, SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, waitFor,
                0);
}

namespace {

// The run lock, or the mark of markOf beside it (0: the lock), looked at
// with access where the namespace lets the run's objects be found.
RunLockLook LookAtLock(const char16_t* lock, DWORD markOf, DWORD access,
                       std::uint32_t waitFor) {
  RunLockLook look;
  const ScopedSpace space = OpenRunLockSpace(lock, nullptr, &look);
  if (look.space == LockSpace::kUnopened) return look;
  wchar_t name[kMaxPath];
  RunLockName(lock, space.valid(), markOf, name);
  look.mutex = LookAt(Narrow(name), access, waitFor, 0);
  return look;
}

JobLook LookAtJob(const wchar_t* name) {
  JobLook look;
  const ScopedHandle job(
      ::OpenJobObjectW(JOB_OBJECT_QUERY | READ_CONTROL, FALSE, name));
  if (!job.valid()) {
    look.openError = static_cast<long>(::GetLastError());
    return look;
  }
  look.owner = OwnerOf(job.get());
  look.listed = ListJobProcesses(FromHandle(job.get()), &look.processIds);
  return look;
}

}  // namespace

RunLockLook LookAtRunLock(const char16_t* lock, std::uint32_t waitFor) {
  return LookAtLock(lock, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL,
                    waitFor);
}

RunLockLook LookAtRunLockMark(const char16_t* lock, std::uint32_t processId) {
  return LookAtLock(lock, processId, SYNCHRONIZE | READ_CONTROL, 0);
}

PatchJobsLook LookAtPatchJobs(const char16_t* lock) {
  PatchJobsLook look;
  const ScopedSpace space = OpenRunLockSpace(lock, nullptr, &look);
  if (look.space == LockSpace::kUnopened) return look;
  wchar_t name[kMaxPath];
  for (DWORD nth = 1; nth <= kPatchJobNames; ++nth) {
    JobName(lock, space.valid(), nth, name);
    look.jobs.push_back(LookAtJob(name));
  }
  return look;
}

}  // namespace platform
