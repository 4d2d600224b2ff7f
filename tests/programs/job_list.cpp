// The launcher's list of a job's processes over a real job: job_list.exe N
// puts N suspended copies of itself in a new job, asks ListJobProcesses for
// the job's processes, and prints how many it gave and how many of the N it
// missed ("listed 64 missed 0"), then ends the copies. Its status is 0 when
// the list could be had.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "platform/platform.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;  // a copy: never resumed
  const int n = static_cast<int>(std::wcstol(argv[1], nullptr, 10));
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::vector<HANDLE> copies;
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < n; ++i) {
    wchar_t line[] = L"job_list.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(self, line, nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                          nullptr, nullptr, &startup, &process) ||
        !::AssignProcessToJobObject(job, process.hProcess)) {
      return 3;
    }
    ::CloseHandle(process.hThread);
    copies.push_back(process.hProcess);
    ids.push_back(process.dwProcessId);
  }
  std::vector<std::uint32_t> listed;
  const bool got = platform::ListJobProcesses(
      reinterpret_cast<platform::Handle>(job), &listed);
  int missed = 0;
  for (std::uint32_t id : ids) {
    bool found = false;
    for (std::uint32_t l : listed) found = found || l == id;
    if (!found) ++missed;
  }
  std::printf("listed %u missed %d\n", static_cast<unsigned>(listed.size()),
              missed);
  for (HANDLE copy : copies) ::TerminateProcess(copy, 0);
  return got ? 0 : 1;
}
