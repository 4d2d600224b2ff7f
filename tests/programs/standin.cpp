// A stand-in for a running application of the suite. It creates the file
// named by its first argument once it runs, so a test knows it is up, then
// waits until it is ended (or ten minutes, so a test that fails to end it
// leaves nothing behind for long) and exits with status 3.

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc > 1) {
    HANDLE ready = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
  }
  ::Sleep(10 * 60 * 1000);
  return 3;
}
