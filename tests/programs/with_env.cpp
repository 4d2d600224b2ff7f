// Runs a program with a changed environment, or started as a service or an
// Explorer would start it, and returns its exit status:
//   with_env.exe [--detached | --new-console] [NAME=VALUE | NAME= | -NAME]...
//                -- PROGRAM [ARG]...
// NAME= sets an empty value and -NAME removes the variable. Wine fills
// COMSPEC and PATH from its registry, so tests change them here.
// --detached starts the program without a console (DETACHED_PROCESS), as
// services and schedulers may; --new-console with a console window of its
// own (CREATE_NEW_CONSOLE), as Explorer and UAC do.

#include <windows.h>

#include <string>

#include "tests/programs/run_and_wait.h"

namespace {

// Quotes an argument the way the C runtime splits it again.
std::wstring Quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring quoted = L"\"";
  for (wchar_t c : arg) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int i = 1;
  DWORD flags = 0;
  for (; i < argc && std::wstring(argv[i]) != L"--"; ++i) {
    const std::wstring change = argv[i];
    if (change == L"--detached" || change == L"--new-console") {
      flags = change == L"--detached" ? DETACHED_PROCESS : CREATE_NEW_CONSOLE;
      continue;
    }
    if (change[0] == L'-') {
      ::SetEnvironmentVariableW(change.c_str() + 1, nullptr);
      continue;
    }
    const size_t eq = change.find(L'=');
    if (eq == std::wstring::npos) return 120;
    ::SetEnvironmentVariableW(change.substr(0, eq).c_str(),
                              change.c_str() + eq + 1);
  }
  if (++i >= argc) return 121;
  const std::wstring program = argv[i];
  std::wstring line;
  for (; i < argc; ++i) line += (line.empty() ? L"" : L" ") + Quote(argv[i]);
  return RunAndWait(program, line, 122, flags);
}
