// The registry that a preview plans over, answered as the registry
// operations answer.

#include "preview/registry_snapshot.h"

#include <algorithm>

#include "regexport/registry_export.h"

namespace {

constexpr std::uint32_t kKeyWow64_64Key = 0x100;
constexpr long kErrorInvalidHandle = 6;

}  // namespace

std::map<std::u16string, RegistrySnapshot::Key>& RegistrySnapshot::View(
    std::uint32_t access) {
  const bool separate = windows64_ && (access & kKeyWow64_64Key) == 0;
  return views_[separate ? 1 : 0];
}

void RegistrySnapshot::SetKey(
    std::uint32_t access, const std::u16string& key, long status,
    const std::vector<platform::RegistryValue>& values) {
  Key& k = View(access)[FoldRegistryName(key)];
  k.status = status;
  for (const platform::RegistryValue& v : values) {
    k.values[FoldRegistryName(v.name)] = v;
  }
}

void RegistrySnapshot::Clear() { *this = RegistrySnapshot(); }

long RegistrySnapshot::Open(const char16_t* subKey, std::uint32_t access,
                            platform::Handle* key) {
  reads_.push_back({subKey, access, u"", platform::kErrorFileNotFound, {}});
  const auto& view = View(access);
  const auto it = view.find(FoldRegistryName(subKey));
  if (it == view.end()) return platform::kErrorFileNotFound;
  reads_.back().status = it->second.status;
  if (it->second.status != platform::kErrorSuccess) return it->second.status;
  *key = nextHandle_++;
  open_[*key] = reads_.size() - 1;
  return platform::kErrorSuccess;
}

long RegistrySnapshot::Query(platform::Handle key, const char16_t* valueName,
                             std::uint8_t* data, std::uint32_t* byteCount) {
  const auto open = open_.find(key);
  if (open == open_.end()) return kErrorInvalidHandle;
  SnapshotRead& read = reads_[open->second];
  read.value = valueName;
  const Key& k = View(read.access).at(FoldRegistryName(read.key));
  const auto it = k.values.find(FoldRegistryName(valueName));
  if (it == k.values.end()) {
    read.status = platform::kErrorFileNotFound;
    return read.status;
  }
  const std::vector<std::uint8_t>& stored = it->second.data;
  const bool fits = stored.size() <= *byteCount;
  read.status = data != nullptr && !fits ? platform::kErrorMoreData
                                         : platform::kErrorSuccess;
  if (data != nullptr && fits) {
    std::copy(stored.begin(), stored.end(), data);
    read.data = stored;
  }
  *byteCount = static_cast<std::uint32_t>(stored.size());
  return read.status;
}

void RegistrySnapshot::Close(platform::Handle key) { open_.erase(key); }

std::vector<SnapshotRead> RegistrySnapshot::TakeReads() {
  std::vector<SnapshotRead> taken;
  taken.swap(reads_);
  open_.clear();
  return taken;
}

RegistrySnapshot& ActiveSnapshot() {
  static RegistrySnapshot snapshot;
  return snapshot;
}
