// Starts a program the way a deployment service's agent does, on a window
// station that no user sees:
//   service_station.exe SECONDS PROGRAM [ARG]...
// It makes the window station "Service-0x0-3e7$" with a desktop "Default",
// starts the program there (STARTUPINFOW.lpDesktop) and waits for it at most
// SECONDS. It prints "exit N" with the program's status, or "still running"
// (and ends it) when it has not ended by then; 120 to 123 when it cannot
// set up or start.

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 120;
  const DWORD seconds = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
  HWINSTA station = ::CreateWindowStationW(L"Service-0x0-3e7$", 0,
                                           WINSTA_ALL_ACCESS, nullptr);
  if (station == nullptr) return 121;
  // The desktop is made on the station that the process stands on.
  HWINSTA own = ::GetProcessWindowStation();
  if (!::SetProcessWindowStation(station)) return 121;
  HDESK desktop =
      ::CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ::SetProcessWindowStation(own);
  if (desktop == nullptr) return 122;

  std::wstring line;
  for (int i = 2; i < argc; ++i) {
    line += (i > 2 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
  }
  wchar_t where[] = L"Service-0x0-3e7$\\Default";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.lpDesktop = where;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(argv[2], &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return 123;
  }
  if (::WaitForSingleObject(process.hProcess, seconds * 1000) !=
      WAIT_OBJECT_0) {
    std::printf("still running\n");
    ::TerminateProcess(process.hProcess, 1);
  } else {
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    std::printf("exit %lu\n", code);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}
