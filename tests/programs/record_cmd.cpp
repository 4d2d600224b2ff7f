// A command interpreter that records how it was started: it appends its
// own command line to the file that RECORD_CMD_LOG names, then runs the real
// cmd.exe of the system directory with the same arguments and exits with its
// status. Named by COMSPEC, it shows the line the launcher gives cmd.

#include <windows.h>

#include <string>

namespace {

void AppendToLog(const std::wstring& line) {
  wchar_t log[32768];
  if (!::GetEnvironmentVariableW(L"RECORD_CMD_LOG", log, 32768)) return;
  HANDLE file = ::CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::wstring text = line + L"\n";
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string utf8(n, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &utf8[0], n,
                        nullptr, nullptr);
  DWORD written = 0;
  ::WriteFile(file, utf8.data(), DWORD(utf8.size()), &written, nullptr);
  ::CloseHandle(file);
}

// The command line past its first argument, which the launcher gives
// unquoted as the interpreter's name.
std::wstring Arguments(const std::wstring& line) {
  const std::size_t blank = line.find(L' ');
  return blank == std::wstring::npos ? std::wstring() : line.substr(blank);
}

}  // namespace

int wmain() {
  const std::wstring line = ::GetCommandLineW();
  AppendToLog(line);
  wchar_t system[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 124;
  const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
  std::wstring forward = L"cmd.exe" + Arguments(line);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(cmd.c_str(), &forward[0], nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, &process)) {
    return 125;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 126;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
