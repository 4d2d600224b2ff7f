// Runs a program with a changed environment, or started as a service or an
// Explorer would start it, and returns its exit status:
//   with_env.exe [--detached | --new-console] [--job]
//                [NAME=VALUE | NAME= | -NAME]... -- PROGRAM [ARG]...
// NAME= sets an empty value and -NAME removes the variable. Wine fills
// COMSPEC and PATH from its registry, so tests change them here.
// --detached starts the program without a console (DETACHED_PROCESS), as
// services and schedulers may; --new-console with a console window of its
// own (CREATE_NEW_CONSOLE), as Explorer and UAC do. --job starts it in a job
// object of this program's (suspended until it is in the job), as a
// deployment service starts what it runs.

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

// Runs the program in a new job, as RunAndWait runs it otherwise.
int RunInJob(const std::wstring& program, std::wstring line, DWORD flags) {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (job == nullptr ||
      !::CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE,
                        flags | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &process)) {
    return 122;
  }
  if (!::AssignProcessToJobObject(job, process.hProcess)) {
    ::TerminateProcess(process.hProcess, 123);
    return 123;
  }
  ::ResumeThread(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 124;
  ::GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int i = 1;
  DWORD flags = 0;
  bool inJob = false;
  for (; i < argc && std::wstring(argv[i]) != L"--"; ++i) {
    const std::wstring change = argv[i];
    if (change == L"--job") {
      inJob = true;
      continue;
    }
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
  return inJob ? RunInJob(program, line, flags)
               : RunAndWait(program, line, 122, flags);
}
