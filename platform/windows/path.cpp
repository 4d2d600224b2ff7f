// Windows implementation of the launcher's own path and the path text
// operations.

// windows.h first: the other Windows headers need its types.
#include "platform/windows/wide.h"

#include <shlwapi.h>

#include "platform/platform.h"

namespace platform {

void GetModuleFileNameW(char16_t* buffer, std::uint32_t size) {
  ::GetModuleFileNameW(nullptr, Wide(buffer), size);
}

bool PathAppendW(char16_t* path, const char16_t* more) {
  return ::PathAppendW(Wide(path), Wide(more)) != FALSE;
}

}  // namespace platform
