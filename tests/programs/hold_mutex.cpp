// Holds a named mutex for a while, as Windows Installer holds its own while
// it installs: hold_mutex.exe NAME MS READY [SDDL] creates NAME owned (with
// the security descriptor SDDL, which may name an owner, when given),
// creates the file READY so that a test knows it holds it, waits MS
// milliseconds, appends "released" and NAME to the file that PATCH_LOG
// names, and lets it go.

#include <windows.h>

#include <sddl.h>

#include <string>

#include "tests/programs/append_log.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 && argc != 5) return 2;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (argc == 5 && !::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                       argv[4], SDDL_REVISION_1,
                       &attributes.lpSecurityDescriptor, nullptr)) {
    return 4;
  }
  HANDLE mutex =
      ::CreateMutexW(argc == 5 ? &attributes : nullptr, TRUE, argv[1]);
  if (mutex == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS) return 3;
  HANDLE ready = ::CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
  ::Sleep(std::wcstoul(argv[2], nullptr, 10));
  AppendToLog(L"PATCH_LOG", "released\t" + Utf8(argv[1]) + "\n");
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
  return 0;
}
