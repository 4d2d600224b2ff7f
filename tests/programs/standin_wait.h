// What every stand-in application does once it runs: it creates the file
// named by its first argument, so a test knows it is up, then waits until it
// is ended (ten minutes at most, so a failed test leaves nothing behind for
// long) and exits with status 3.
#ifndef PATCHLAUNCHER_TESTS_PROGRAMS_STANDIN_WAIT_H_
#define PATCHLAUNCHER_TESTS_PROGRAMS_STANDIN_WAIT_H_

#include <windows.h>

inline int SignalReadyAndWait(int argc, wchar_t** argv) {
  if (argc > 1) {
    HANDLE ready = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
  }
  ::Sleep(10 * 60 * 1000);
  return 3;
}

#endif  // PATCHLAUNCHER_TESTS_PROGRAMS_STANDIN_WAIT_H_
