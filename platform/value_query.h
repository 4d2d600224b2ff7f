// What RegQueryValueExW answers for a value's stored data, written once for
// the doubles that stand in for the registry read: the host's simulated
// registry and the preview's snapshot.
#ifndef PATCHLAUNCHER_PLATFORM_VALUE_QUERY_H_
#define PATCHLAUNCHER_PLATFORM_VALUE_QUERY_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace platform {

// *byteCount becomes the data's size whatever happens; the data is copied
// only when it fits the *byteCount bytes offered (kErrorMoreData when not),
// and not at all when data is null (only the size is asked).
inline long AnswerValueQuery(const std::vector<std::uint8_t>& stored,
                             std::uint8_t* data, std::uint32_t* byteCount) {
  const bool fits = stored.size() <= *byteCount;
  *byteCount = static_cast<std::uint32_t>(stored.size());
  if (data == nullptr) return kErrorSuccess;
  if (!fits) return kErrorMoreData;
  std::copy(stored.begin(), stored.end(), data);
  return kErrorSuccess;
}

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_VALUE_QUERY_H_
