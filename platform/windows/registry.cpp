// Windows implementation of the registry read, on HKEY_LOCAL_MACHINE.

#include "platform/platform.h"
#include "platform/windows/scoped.h"

namespace platform {

static_assert(kKeyQueryValue == KEY_QUERY_VALUE);
static_assert(kKeyWow64_64Key == KEY_WOW64_64KEY);
static_assert(kKeyWow64_32Key == KEY_WOW64_32KEY);
static_assert(kErrorSuccess == ERROR_SUCCESS);
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kErrorMoreData == ERROR_MORE_DATA);

long ReadMachineValue(const char16_t* subKey, const char16_t* valueName,
                      std::uint32_t access, std::uint8_t* data,
                      std::uint32_t* byteCount) {
  ScopedKey key;
  LONG status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(subKey), 0, access,
                                key.receive());
  if (status != ERROR_SUCCESS) return status;
  DWORD type = 0;
  DWORD count = *byteCount;
  status = ::RegQueryValueExW(key.get(), Wide(valueName), nullptr, &type, data,
                              &count);
  *byteCount = count;
  return status;
}

}  // namespace platform
