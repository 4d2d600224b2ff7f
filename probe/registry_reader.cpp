// The launcher's one access to the registry: reading a value's text under
// HKEY_LOCAL_MACHINE in a chosen registry view.

#include "probe/registry_reader.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/text.h"

int ReadRegistryString(const char16_t* subKey, const char16_t* valueName,
                       char16_t* valueText, std::uint32_t access,
                       std::int32_t resultFlag, RegistryReadRecord* record) {
  std::uint8_t data[2 * platform::kMaxPath] = {};
  std::uint32_t byteCount = kValueReadBytes;
  const long status =
      platform::ReadMachineValue(subKey, valueName, access, data, &byteCount);
  if (record != nullptr) {
    *record = {{subKey, valueName, access}, status, {}};
    if (status == platform::kErrorSuccess) {
      ValueText(data, byteCount, record->text);
    }
  }
  if (status != platform::kErrorSuccess) return -1;
  if (valueText != nullptr) ValueText(data, byteCount, valueText);
  return resultFlag != 0 ? 1 : 0;
}

void ValueText(const std::uint8_t* data, std::size_t count, char16_t* text) {
  static_assert(kValueReadBytes / 2 < platform::kMaxPath,
                "the text read and its zero fit the 260 units");
  std::size_t units = 0;
  text::ReadRegistryText(data, std::min<std::size_t>(count, kValueReadBytes),
                         [&](char16_t c) { text[units++] = c; });
  text[units] = 0;
}
