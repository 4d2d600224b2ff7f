// The preview's registry read: in place of the machine's, it answers from
// the snapshot the preview took, so that the launcher's own reader and
// gates read it unchanged and nothing reaches the registry itself.

#include "platform/platform.h"
#include "preview/registry_snapshot.h"

namespace platform {

long ReadMachineValue(const char16_t* subKey, const char16_t* valueName,
                      std::uint32_t access, std::uint8_t* data,
                      std::uint32_t* byteCount) {
  return ActiveSnapshot().Read(subKey, valueName, access, data, byteCount);
}

}  // namespace platform
