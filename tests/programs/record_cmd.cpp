// A command interpreter that records how it was started: it appends its
// own command line to the file that RECORD_CMD_LOG names, then runs the real
// cmd.exe of the system directory with the same arguments and exits with its
// status. Named by COMSPEC, it shows the line the launcher gives cmd.

#include <windows.h>

#include <string>

#include "tests/programs/append_log.h"
#include "tests/programs/run_and_wait.h"

namespace {

// The command line past its first argument, which the launcher gives
// unquoted as the interpreter's name.
std::wstring Arguments(const std::wstring& line) {
  const std::size_t blank = line.find(L' ');
  return blank == std::wstring::npos ? std::wstring() : line.substr(blank);
}

}  // namespace

int wmain() {
  const std::wstring line = ::GetCommandLineW();
  AppendToLog(L"RECORD_CMD_LOG", Utf8(line + L"\n"));
  wchar_t system[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 124;
  const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
  return RunAndWait(cmd, L"cmd.exe" + Arguments(line), 125);
}
