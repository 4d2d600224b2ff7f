// Shared by the test programs that start another: runs a program with a
// command line, inheriting handles, and waits for it.
#ifndef PATCHLAUNCHER_TESTS_PROGRAMS_RUN_AND_WAIT_H_
#define PATCHLAUNCHER_TESTS_PROGRAMS_RUN_AND_WAIT_H_

#include <windows.h>

#include <string>

// The program's exit status, or failed when it could not be started; flags
// are CreateProcessW's creation flags.
inline int RunAndWait(const std::wstring& program, std::wstring line,
                      int failed, DWORD flags = 0) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE,
                        flags, nullptr, nullptr, &startup, &process)) {
    return failed;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = static_cast<DWORD>(failed + 1);
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

#endif  // PATCHLAUNCHER_TESTS_PROGRAMS_RUN_AND_WAIT_H_
