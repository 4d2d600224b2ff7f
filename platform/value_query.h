// RegQueryValueExW, written once: what it answers for a value's stored data,
// for the doubles that stand in for the registry (the host's simulated
// registry and the preview's snapshot), and how the tools read one value
// through it, for both of their sides.
#ifndef PATCHLAUNCHER_PLATFORM_VALUE_QUERY_H_
#define PATCHLAUNCHER_PLATFORM_VALUE_QUERY_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/tools.h"

namespace platform {

// The value types that the registry takes for texts.
inline bool IsTextType(std::uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// As Windows answers (recorded under Wine, tests/data/value_query.txt):
// *byteCount becomes the data's size whatever happens; the data is copied
// only when it fits the *byteCount bytes offered (kErrorMoreData when not,
// and no byte of the buffer is written), and not at all when data is null
// (only the size is asked); a text whose last unit (its last two bytes, of
// an odd count too) is not zero gets a zero unit after its bytes where the
// buffer has room for it. stored holds the first bytes of the size's data,
// all of them whenever a read of the size could be given them: a double
// that keeps a value in part keeps more bytes than any read of it offers.
inline long AnswerValueQuery(std::uint32_t type,
                             const std::vector<std::uint8_t>& stored,
                             std::uint64_t size, std::uint8_t* data,
                             std::uint32_t* byteCount) {
  const std::uint32_t offered = *byteCount;
  const bool fits = size <= offered;
  *byteCount = static_cast<std::uint32_t>(size);
  if (data == nullptr) return kErrorSuccess;
  if (!fits) return kErrorMoreData;
  std::copy(stored.begin(), stored.end(), data);
  const std::size_t n = stored.size();
  if (IsTextType(type) && n > 0 && n + 2 <= offered &&
      (stored[n - 1] != 0 || (n > 1 && stored[n - 2] != 0))) {
    data[n] = 0;
    data[n + 1] = 0;
  }
  return kErrorSuccess;
}

inline long AnswerValueQuery(std::uint32_t type,
                             const std::vector<std::uint8_t>& stored,
                             std::uint8_t* data, std::uint32_t* byteCount) {
  return AnswerValueQuery(type, stored, stored.size(), data, byteCount);
}

// How often a value that grows between the question of its size and its
// read is asked again.
constexpr int kValueReadTries = 4;

// One value of an open key, read into a buffer of maxBytes, through
// query(type, data, byteCount), which answers as RegQueryValueExW does.
template <typename Query>
RegistryValue ReadValueInto(const std::u16string& name, std::uint32_t maxBytes,
                            Query query) {
  RegistryValue value;
  value.name = name;
  std::vector<std::uint8_t> data(maxBytes);
  std::uint32_t count = maxBytes;
  const long status = query(&value.type, data.data(), &count);
  value.size = count;
  // Longer than offered: its size, and none of its bytes.
  if (status == kErrorMoreData) return value;
  value.status = status;
  if (status == kErrorSuccess) {
    value.data.assign(data.begin(), data.begin() + count);
  }
  return value;
}

// One value of an open key read whole, sized by the registry, through query
// as above.
template <typename Query>
RegistryValue ReadWholeValue(const std::u16string& name, Query query) {
  RegistryValue value;
  value.name = name;
  std::uint32_t count = 0;
  long status = query(&value.type, nullptr, &count);  // its size
  for (int tries = 0; status == kErrorSuccess && tries < kValueReadTries;
       ++tries) {
    value.data.assign(count, 0);
    status = query(&value.type, value.data.data(), &count);
    if (status == kErrorSuccess) {
      value.data.resize(count);
      value.size = count;
      return value;
    }
    // It grew since its size was asked: again, at the new size.
    if (status == kErrorMoreData) status = kErrorSuccess;
  }
  value.status = status == kErrorSuccess ? kErrorMoreData : status;
  value.data.clear();
  value.size = count;
  return value;
}

// One value as ReadRegistryValues reads it with maxBytes (tools.h).
template <typename Query>
RegistryValue ReadValue(const std::u16string& name, std::uint32_t maxBytes,
                        Query query) {
  return maxBytes == kWholeValue ? ReadWholeValue(name, query)
                                 : ReadValueInto(name, maxBytes, query);
}

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_VALUE_QUERY_H_
