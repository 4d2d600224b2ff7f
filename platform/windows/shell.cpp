// Windows implementation of the environment and of running the command
// interpreter.

#include <vector>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {

bool GetEnvironmentValue(const char16_t* name, std::u16string* value) {
  DWORD size = ::GetEnvironmentVariableW(Wide(name), nullptr, 0);
  if (size == 0) return false;
  // The value may change between the two calls; ask again until it fits.
  for (;;) {
    std::vector<wchar_t> buffer(size);
    const DWORD n = ::GetEnvironmentVariableW(Wide(name), buffer.data(), size);
    if (n == 0) return false;
    if (n < size) {
      value->assign(Narrow(buffer.data()), n);
      return true;
    }
    size = n;
  }
}

namespace {

// The answer of one user environment key: ERROR_FILE_NOT_FOUND for a key or
// value that is not there, ERROR_SUCCESS or ERROR_MORE_DATA for a value that
// is, any other status for one that cannot be read.
LONG QueryUserValue(const wchar_t* subKey, const wchar_t* name) {
  HKEY key = nullptr;
  LONG status =
      ::RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  status = ::RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr);
  ::RegCloseKey(key);
  return status;
}

}  // namespace

bool GetEnvironmentBlock(std::u16string* block) {
  wchar_t* strings = ::GetEnvironmentStringsW();
  if (strings == nullptr) return false;
  const wchar_t* end = strings;
  while (*end != L'\0') end += ::lstrlenW(end) + 1;  // entry by entry
  block->assign(Narrow(strings), end - strings + 1);
  ::FreeEnvironmentStringsW(strings);
  return true;
}

bool IsSetByUserEnvironment(const char16_t* name) {
  for (const wchar_t* key : {L"Environment", L"Volatile Environment"}) {
    if (QueryUserValue(key, Wide(name)) != ERROR_FILE_NOT_FOUND) return true;
  }
  // On a terminal server Windows also takes the values of the subkey named
  // by the session's number ("Volatile Environment\2").
  DWORD session = 0;
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return true;
  std::u16string subKey = u"Volatile Environment\\";
  const std::size_t digits = subKey.size();
  do {
    subKey.insert(digits, 1, static_cast<char16_t>(u'0' + session % 10));
    session /= 10;
  } while (session != 0);
  return QueryUserValue(Wide(subKey.c_str()), Wide(name)) !=
         ERROR_FILE_NOT_FOUND;
}

namespace {

// A job for one interpreter and what it starts: a process may leave it when
// it asks to (CREATE_BREAKAWAY_FROM_JOB), and closing it ends nobody, as no
// JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE is set. The limits go in the extended
// record, which every Windows takes: Wine 8 refuses the basic one from a
// 32-bit program (ERROR_INVALID_PARAMETER). Null when none can be made.
HANDLE MakeJob() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation,
                                 &limits, sizeof limits)) {
    ::CloseHandle(job);
    return nullptr;
  }
  return job;
}

StartResult StartFailure() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return StartResult::kNotFound;
    case ERROR_ACCESS_DENIED:
      return StartResult::kNotAllowed;
    default:
      return StartResult::kFailed;
  }
}

}  // namespace

StartResult RunInterpreter(const std::u16string& application,
                           const std::u16string& argv0,
                           const std::u16string& arguments,
                           const std::u16string& environment,
                           ConsoleUse console, std::int32_t* exitStatus,
                           Handle* job) {
  *job = kNoHandle;
  // CreateProcessW may write into the command line, so it gets its own copy;
  // the environment block is only read.
  const std::u16string line = argv0 + u' ' + arguments;
  std::vector<wchar_t> commandLine(line.begin(), line.end());
  commandLine.push_back(L'\0');
  // Suspended until it is in its job: a process it started before would be
  // outside it.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  if (console == ConsoleUse::kNoWindow) flags |= CREATE_NO_WINDOW;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(Wide(application.c_str()), commandLine.data(), nullptr,
                        nullptr, TRUE, flags,
                        const_cast<char16_t*>(environment.c_str()), nullptr,
                        &startup, &process)) {
    return StartFailure();
  }
  HANDLE ownJob = MakeJob();
  if (ownJob != nullptr &&
      !::AssignProcessToJobObject(ownJob, process.hProcess)) {
    ::CloseHandle(ownJob);  // it runs as it would without one
    ownJob = nullptr;
  }
  if (::ResumeThread(process.hThread) == static_cast<DWORD>(-1)) {
    // It never ran a single instruction, and would wait for ever.
    ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    if (ownJob != nullptr) ::CloseHandle(ownJob);
    return StartResult::kFailed;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL got = ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  *exitStatus = got ? static_cast<std::int32_t>(code) : -1;
  *job = FromHandle(ownJob);
  return StartResult::kStarted;
}

}  // namespace platform
