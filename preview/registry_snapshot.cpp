// The registry that a preview plans over, answered as the registry read
// answers.

#include "preview/registry_snapshot.h"

#include <algorithm>

#include "platform/value_query.h"
#include "regexport/registry_export.h"

int RegistrySnapshot::ViewIndex(std::uint32_t access) const {
  return windows64_ && !platform::Reads64BitView(access) ? 1 : 0;
}

void RegistrySnapshot::SetKey(
    std::uint32_t access, const std::u16string& key, long status,
    const std::vector<platform::RegistryValue>& values) {
  Key& k = views_[ViewIndex(access)][FoldRegistryName(key)];
  k.status = status;
  for (const platform::RegistryValue& v : values) {
    k.values[FoldRegistryName(v.name)] = v;
  }
}

void RegistrySnapshot::Clear() { *this = RegistrySnapshot(); }

long RegistrySnapshot::Read(const char16_t* subKey, const char16_t* valueName,
                            std::uint32_t access, std::uint8_t* data,
                            std::uint32_t* byteCount) const {
  platform::RegistryValue value;
  const long status = Value(access, subKey, valueName, &value);
  if (status != platform::kErrorSuccess) return status;
  // A value kept in part holds more than any read of the launcher's offers.
  return platform::AnswerValueQuery(value.type, value.data, value.size, data,
                                    byteCount);
}

long RegistrySnapshot::KeyStatus(std::uint32_t access,
                                 const std::u16string& key) const {
  const auto& view = views_[ViewIndex(access)];
  const auto found = view.find(FoldRegistryName(key));
  return found == view.end() ? platform::kErrorFileNotFound
                             : found->second.status;
}

long RegistrySnapshot::Value(std::uint32_t access, const std::u16string& key,
                             const std::u16string& name,
                             platform::RegistryValue* value) const {
  const long status = KeyStatus(access, key);
  if (status != platform::kErrorSuccess) return status;
  const Key& k = views_[ViewIndex(access)].at(FoldRegistryName(key));
  const auto found = k.values.find(FoldRegistryName(name));
  if (found == k.values.end()) return platform::kErrorFileNotFound;
  *value = found->second;
  return value->status;
}

RegistrySnapshot& ActiveSnapshot() {
  static RegistrySnapshot snapshot;
  return snapshot;
}
