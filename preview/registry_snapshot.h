// The registry that a preview plans over: the keys that the launcher can
// read, taken once from the machine or from an export, and answered with the
// statuses and byte counts of the registry read.
#ifndef PATCHLAUNCHER_PREVIEW_REGISTRY_SNAPSHOT_H_
#define PATCHLAUNCHER_PREVIEW_REGISTRY_SNAPSHOT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/tools.h"

// The status a read answers for a key that an export does not cover (see
// ExportContents::covered): not known to be there or not. Windows' statuses
// are never negative.
constexpr long kNotInExport = -1;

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

  // As ReadMachineValue answers.
  long Read(const char16_t* subKey, const char16_t* valueName,
            std::uint32_t access, std::uint8_t* data,
            std::uint32_t* byteCount) const;

  // Whether the key is there: kErrorSuccess, kErrorFileNotFound, or the
  // status it was taken with (kNotInExport, kErrorAccessDenied).
  long KeyStatus(std::uint32_t access, const std::u16string& key) const;
  // The value as kept, its type, size and data too (the first bytes of a
  // value kept in part); the status as Read gives it: the value's own when
  // it could not be read.
  long Value(std::uint32_t access, const std::u16string& key,
             const std::u16string& name, platform::RegistryValue* value) const;

 private:
  struct Key {
    long status = platform::kErrorSuccess;
    std::map<std::u16string, platform::RegistryValue> values;  // by folded name
  };
  // 0 for the 64-bit view (or the one registry), 1 for the 32-bit view.
  int ViewIndex(std::uint32_t access) const;

  bool windows64_ = true;
  std::map<std::u16string, Key> views_[2];  // 64-bit, 32-bit; by folded path
};

// The snapshot that the registry read answers from in the preview.
RegistrySnapshot& ActiveSnapshot();

#endif  // PATCHLAUNCHER_PREVIEW_REGISTRY_SNAPSHOT_H_
