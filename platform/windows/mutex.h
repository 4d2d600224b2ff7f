// Windows side, shared by mutex.cpp and run.cpp: how a run finds the named
// mutexes and jobs of the machine, looks at them and tells their owners,
// so that the launcher's waits and the preview's answers ask alike.
#ifndef PATCHLAUNCHER_PLATFORM_WINDOWS_MUTEX_H_
#define PATCHLAUNCHER_PLATFORM_WINDOWS_MUTEX_H_

#include "platform/platform.h"
#include "platform/windows/scoped.h"
#include "platform/windows/wide.h"

namespace platform {

// Rights for SYSTEM and the administrators alone: the run lock, its mark
// and their namespace.
constexpr wchar_t kAdministratorsOnly[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

// The owner of object, as GetSecurityInfo gives it (which needs
// READ_CONTROL).
ObjectOwner OwnerOf(HANDLE object);

// A look at the named mutex, opened with access, and waited for at most
// timeoutMs where its owner is one of waitFor (platform.h's LookAtMutex).
MutexLook LookAt(const char16_t* name, DWORD access, std::uint32_t waitFor,
                 DWORD timeoutMs);

// Closes a namespace that OpenRunLockSpace gave (ClosePrivateNamespace).
void CloseRunLockSpace(HANDLE space);

// A private namespace's handle, which ClosePrivateNamespace closes.
using ScopedSpace = Scoped<ClosedBy<HANDLE, CloseRunLockSpace>>;

// The run lock's private namespace (platform.h), made with attributes when
// they are given and no run has made it, opened otherwise; *look says
// where the run's objects lie then. None when it cannot be had.
ScopedSpace OpenRunLockSpace(const char16_t* lock,
                             SECURITY_ATTRIBUTES* attributes,
                             LockSpaceLook* look);

// Writes into name (kMaxPath units) the name of the run lock's mutex, in
// its namespace or, without one, the Global one; with markOf, that of the
// mark of process markOf beside it (0 names no process).
void RunLockName(const char16_t* lock, bool inSpace, DWORD markOf,
                 wchar_t* name);

// Writes into name (kMaxPath units) the name of the run's nth job
// (1 to kPatchJobNames), in the lock's namespace or, without one, the
// Global one.
void JobName(const char16_t* lock, bool inSpace, DWORD nth, wchar_t* name);

// Security attributes with rights for SYSTEM and the administrators alone
// (kAdministratorsOnly), not inheritable; made() is false when they could
// not be made.
class AdministratorsOnly {
 public:
  AdministratorsOnly();
  ~AdministratorsOnly();
  AdministratorsOnly(const AdministratorsOnly&) = delete;
  AdministratorsOnly& operator=(const AdministratorsOnly&) = delete;
  bool made() const { return attributes_.lpSecurityDescriptor != nullptr; }
  SECURITY_ATTRIBUTES* get() { return &attributes_; }

 private:
  SECURITY_ATTRIBUTES attributes_;  // its descriptor from LocalAlloc
};

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_WINDOWS_MUTEX_H_
