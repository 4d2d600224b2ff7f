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

bool IsSetByUserEnvironment(const char16_t* name) {
  for (const wchar_t* key : {L"Environment", L"Volatile Environment"}) {
    if (QueryUserValue(key, Wide(name)) != ERROR_FILE_NOT_FOUND) return true;
  }
  return false;
}

bool GetSystemFolder(std::u16string* directory) {
  wchar_t buffer[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  directory->assign(Narrow(buffer), n);
  return true;
}

StartResult RunInterpreter(const std::u16string& application,
                           const std::u16string& argv0,
                           const std::u16string& commandText,
                           std::int32_t* exitStatus) {
  // CreateProcessW may write into the command line, so it gets its own copy.
  // /d: cmd runs no AutoRun command first; /v:off: it expands no !NAME! of
  // the path. Both are read from HKCU, which the user's unelevated programs
  // can write, and this interpreter runs elevated.
  const std::u16string line = argv0 + u" /d /v:off /c " + commandText;
  std::vector<wchar_t> commandLine(line.begin(), line.end());
  commandLine.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(Wide(application.c_str()), commandLine.data(), nullptr,
                        nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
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
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL got = ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  *exitStatus = got ? static_cast<std::int32_t>(code) : -1;
  return StartResult::kStarted;
}

}  // namespace platform
