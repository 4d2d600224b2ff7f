// A stand-in for a main application that cannot be stopped: it gives its own
// process an empty, protected DACL, so OpenProcess with SYNCHRONIZE and
// PROCESS_TERMINATE is denied, then creates the file named by its first
// argument and waits (ten minutes at most, so a failed test leaves nothing
// behind for long). Without the DACL it exits with status 2 and no file.

#include <windows.h>

#include <aclapi.h>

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
  if (argc > 1) {
    HANDLE ready = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
  }
  ::Sleep(10 * 60 * 1000);
  return 3;
}
