// Windows implementation of the environment and of the user's own
// environment keys.

#include <vector>

#include "platform/platform.h"
#include "platform/windows/scoped.h"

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
  ScopedKey key;
  const LONG status = ::RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0,
                                      KEY_QUERY_VALUE, key.receive());
  if (status != ERROR_SUCCESS) return status;
  return ::RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr,
                            nullptr);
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
  wchar_t subKey[40];
  ::wsprintfW(subKey, L"Volatile Environment\\%lu", session);
  return QueryUserValue(subKey, Wide(name)) != ERROR_FILE_NOT_FOUND;
}

}  // namespace platform
