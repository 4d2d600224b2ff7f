// The launcher's one access to the registry: reading a value's text under
// HKEY_LOCAL_MACHINE in a chosen registry view.
#ifndef PATCHLAUNCHER_PROBE_REGISTRY_READER_H_
#define PATCHLAUNCHER_PROBE_REGISTRY_READER_H_

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// KEY_QUERY_VALUE with KEY_WOW64_64KEY or KEY_WOW64_32KEY: 0x101, 0x201.
constexpr std::uint32_t kAccess64BitView =
    platform::kKeyQueryValue | platform::kKeyWow64_64Key;
constexpr std::uint32_t kAccess32BitView =
    platform::kKeyQueryValue | platform::kKeyWow64_32Key;

// The bytes of a value that the reader offers to the query: a value that
// holds more counts as absent. Its buffer holds 260 units, but only its first
// 260 bytes are offered, so the buffer's second half stays zero and the text
// read always ends in a zero unit.
constexpr std::uint32_t kValueReadBytes = 260;

// One registry read that the launcher may make, as data: a tool that must
// take from the registry what the launcher would read asks for these.
struct RegistryQuery {
  const char16_t* key;  // below HKEY_LOCAL_MACHINE
  const char16_t* valueName;
  std::uint32_t access;  // kAccess64BitView or kAccess32BitView
};

// One read that a decision made, for a tool that explains the decision:
// what was asked, Windows' status, and the text the reader made of the
// value (empty unless the status is kErrorSuccess).
struct RegistryReadRecord {
  RegistryQuery query;
  long status;
  char16_t text[platform::kMaxPath];
};

// Reads valueName of HKEY_LOCAL_MACHINE\subKey in the view of access. -1 when
// it cannot be read (no key, no value, more than kValueReadBytes of data, any
// other failure), else 1 or 0 as resultFlag is non-zero or zero. On success
// only, valueText (260 units, optional) receives the data taken as
// little-endian UTF-16 units up to the first zero, whatever the value's type.
// record, when given, receives the read with its status, whatever the result.
int ReadRegistryString(const char16_t* subKey, const char16_t* valueName,
                       char16_t* valueText, std::uint32_t access,
                       std::int32_t resultFlag,
                       RegistryReadRecord* record = nullptr);

// The text that the reader makes of count bytes of a value's data (at most
// kValueReadBytes): the bytes taken as little-endian UTF-16 units up to the
// first zero unit, an odd last byte a unit whose high byte is zero. text
// holds 260 units.
void ValueText(const std::uint8_t* data, std::size_t count, char16_t* text);

#endif  // PATCHLAUNCHER_PROBE_REGISTRY_READER_H_
