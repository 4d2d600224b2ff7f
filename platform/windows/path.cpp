// Windows implementation of the launcher's own path.

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {

std::uint32_t GetModuleFileNameW(char16_t* buffer, std::uint32_t size) {
  return ::GetModuleFileNameW(nullptr, Wide(buffer), size);
}

}  // namespace platform
