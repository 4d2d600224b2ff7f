// Windows implementation of the registry operations, on HKEY_LOCAL_MACHINE.

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {

long OpenMachineKey(const char16_t* subKey, std::uint32_t access, Handle* key) {
  HKEY opened = nullptr;
  const LONG status =
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(subKey), 0, access, &opened);
  if (status == ERROR_SUCCESS) *key = reinterpret_cast<Handle>(opened);
  return status;
}

long QueryKeyValue(Handle key, const char16_t* valueName, std::uint8_t* data,
                   std::uint32_t* byteCount) {
  DWORD type = 0;
  DWORD count = *byteCount;
  const LONG status =
      ::RegQueryValueExW(reinterpret_cast<HKEY>(key), Wide(valueName), nullptr,
                         &type, data, &count);
  *byteCount = count;
  return status;
}

void CloseMachineKey(Handle key) { ::RegCloseKey(reinterpret_cast<HKEY>(key)); }

}  // namespace platform
