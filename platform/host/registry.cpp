// Host implementation of the registry operations, answered by the simulated
// registry (registry_state.cpp).

#include "platform/host/internal.h"
#include "platform/platform.h"

namespace platform {

long OpenMachineKey(const char16_t* subKey, std::uint32_t access, Handle* key) {
  return host::internal::OpenSimulatedKey(subKey, access, key);
}

long QueryKeyValue(Handle key, const char16_t* valueName, std::uint8_t* data,
                   std::uint32_t* byteCount) {
  return host::internal::QuerySimulatedValue(key, valueName, data, byteCount);
}

void CloseMachineKey(Handle key) { host::internal::CloseSimulatedKey(key); }

}  // namespace platform
