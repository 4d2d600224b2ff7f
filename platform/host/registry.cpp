// Host implementation of the registry read, answered by the simulated
// registry (registry_state.cpp).

#include "platform/host/internal.h"
#include "platform/platform.h"

namespace platform {

long ReadMachineValue(const char16_t* subKey, const char16_t* valueName,
                      std::uint32_t access, std::uint8_t* data,
                      std::uint32_t* byteCount) {
  return host::internal::ReadSimulatedValue(subKey, valueName, access, data,
                                            byteCount);
}

}  // namespace platform
