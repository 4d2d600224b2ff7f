// A stand-in for a main application that cannot be stopped: it gives its own
// process an empty, protected DACL, so OpenProcess with SYNCHRONIZE and
// PROCESS_TERMINATE is denied, then signals that it is up and waits, as every
// stand-in does. Without the DACL it exits with status 2 and no file.

#include <windows.h>

#include <aclapi.h>

#include "tests/programs/standin_wait.h"

int wmain(int argc, wchar_t** argv) {
  ACL emptyAcl;
  if (!::InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION)) return 2;
  // An empty DACL grants nobody anything; protected, nothing is inherited.
  if (::SetSecurityInfo(
          ::GetCurrentProcess(), SE_KERNEL_OBJECT,
          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
          nullptr, nullptr, &emptyAcl, nullptr) != ERROR_SUCCESS) {
    return 2;
  }
  return SignalReadyAndWait(argc, argv);
}
