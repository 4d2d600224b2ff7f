// The registry that a preview plans over: the keys that the launcher can
// read, taken once from the machine or from an export, and answered with the
// statuses and byte counts of the registry operations. Every read is
// recorded, so that a plan can say what each decision read.
#ifndef PATCHLAUNCHER_PREVIEW_REGISTRY_SNAPSHOT_H_
#define PATCHLAUNCHER_PREVIEW_REGISTRY_SNAPSHOT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/tools.h"

// One RegOpenKeyExW with the RegQueryValueExW made on its key, if any.
struct SnapshotRead {
  std::u16string key;
  std::uint32_t access;
  std::u16string value;            // empty when the open failed
  long status;                     // of the query, or of the failed open
  std::vector<std::uint8_t> data;  // what a query that succeeded gave
};

class RegistrySnapshot {
 public:
  // 64-bit Windows has two views; 32-bit Windows one registry, whose view
  // bits are ignored.
  void SetWindows64(bool windows64) { windows64_ = windows64; }
  bool windows64() const { return windows64_; }

  // The key in the view of access opens with status and holds values.
  void SetKey(std::uint32_t access, const std::u16string& key, long status,
              const std::vector<platform::RegistryValue>& values);
  void Clear();

  // As RegOpenKeyExW, RegQueryValueExW and RegCloseKey answer.
  long Open(const char16_t* subKey, std::uint32_t access,
            platform::Handle* key);
  long Query(platform::Handle key, const char16_t* valueName,
             std::uint8_t* data, std::uint32_t* byteCount);
  void Close(platform::Handle key);

  // The reads since the last call, in order; the record starts afresh.
  std::vector<SnapshotRead> TakeReads();
  // Keys not yet closed.
  int openKeys() const { return static_cast<int>(open_.size()); }

 private:
  struct Key {
    long status = platform::kErrorSuccess;
    std::map<std::u16string, platform::RegistryValue> values;  // by folded name
  };
  std::map<std::u16string, Key>& View(std::uint32_t access);

  bool windows64_ = true;
  std::map<std::u16string, Key> views_[2];  // 64-bit, 32-bit; by folded path
  std::vector<SnapshotRead> reads_;
  std::map<platform::Handle, std::size_t> open_;  // handle -> its read
  platform::Handle nextHandle_ = 0x1000;
};

// The snapshot that the registry operations answer from in the preview.
RegistrySnapshot& ActiveSnapshot();

#endif  // PATCHLAUNCHER_PREVIEW_REGISTRY_SNAPSHOT_H_
