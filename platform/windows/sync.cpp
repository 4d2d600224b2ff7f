// Windows implementation of the clock, the pause and the named mutexes.

#include <aclapi.h>
#include <sddl.h>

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

}  // namespace

std::uint32_t TickCount() { return ::GetTickCount(); }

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
