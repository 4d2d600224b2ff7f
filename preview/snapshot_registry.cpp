// The preview's registry operations: in place of the machine's, they answer
// from the snapshot the preview took, so that the launcher's own reader and
// gates read it unchanged and nothing reaches the registry itself.

#include "platform/platform.h"
#include "preview/registry_snapshot.h"

namespace platform {

long OpenMachineKey(const char16_t* subKey, std::uint32_t access, Handle* key) {
  return ActiveSnapshot().Open(subKey, access, key);
}

long QueryKeyValue(Handle key, const char16_t* valueName, std::uint8_t* data,
                   std::uint32_t* byteCount) {
  return ActiveSnapshot().Query(key, valueName, data, byteCount);
}

void CloseMachineKey(Handle key) { ActiveSnapshot().Close(key); }

}  // namespace platform
