// Windows implementation of the registry read, on HKEY_LOCAL_MACHINE.

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {

long ReadMachineValue(const char16_t* subKey, const char16_t* valueName,
                      std::uint32_t access, std::uint8_t* data,
                      std::uint32_t* byteCount) {
  HKEY key = nullptr;
  LONG status =
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(subKey), 0, access, &key);
  if (status != ERROR_SUCCESS) return status;
  DWORD type = 0;
  DWORD count = *byteCount;
  status =
      ::RegQueryValueExW(key, Wide(valueName), nullptr, &type, data, &count);
  *byteCount = count;
  ::RegCloseKey(key);
  return status;
}

}  // namespace platform
