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

// What a read got, kept apart from Windows' status numbers: the value, no
// key or no value, a key that may not be opened, a value longer than the
// bytes offered, another failure of Windows', or a key that an export does
// not cover (see ExportContents::covered), not known to be there or not,
// which is no answer of Windows' at all.
enum class ReadAnswer {
  kRead,
  kAbsent,
  kDenied,
  kTooLong,
  kFailed,
  kNotInExport
};

// The kind of answer of a Windows status.
[[nodiscard]] ReadAnswer AnswerOf(long status);

// A read's answer: its kind, and the status Windows gave it (0 for a key
// that the export does not cover, where nothing was asked of Windows).
struct ReadResult {
  ReadAnswer answer;
  long status;
};

class RegistrySnapshot {
 public:
  // 64-bit Windows has two views; 32-bit Windows one registry, whose view
  // bits are ignored.
  void SetWindows64(bool windows64) { windows64_ = windows64; }
  bool windows64() const { return windows64_; }

  // The key in the view of access opens with status (Windows') and holds
  // values.
  void SetKey(std::uint32_t access, const std::u16string& key, long status,
              const std::vector<platform::RegistryValue>& values);
  // A key that the export does not cover.
  void SetKeyNotInExport(std::uint32_t access, const std::u16string& key);

  // As ReadMachineValue answers, in Windows' statuses only: a key that the
  // export does not cover answers as an absent one, which is what the
  // launcher makes of any key it cannot read (Covers says that the read
  // tells nothing).
  long Read(const char16_t* subKey, const char16_t* valueName,
            std::uint32_t access, std::uint8_t* data,
            std::uint32_t* byteCount) const;

  // Whether a read of the key says what the machine holds there: false only
  // for a key that the export does not cover.
  [[nodiscard]] bool Covers(std::uint32_t access,
                            const std::u16string& key) const;
  // Whether the key is there (kRead), absent, denied or not in the export.
  [[nodiscard]] ReadAnswer KeyAnswer(std::uint32_t access,
                                     const std::u16string& key) const;
  // The value as kept, its type, size and data too (the first bytes of a
  // value kept in part), into *value where it was read; the answer as Read
  // gives it, the value's own when it could not be read.
  [[nodiscard]] ReadResult Value(std::uint32_t access,
                                 const std::u16string& key,
                                 const std::u16string& name,
                                 platform::RegistryValue* value) const;

 private:
  struct Key {
    long status = platform::kErrorSuccess;
    bool covered = true;
    std::map<std::u16string, platform::RegistryValue> values;  // by folded name
  };
  // 0 for the 64-bit view (or the one registry), 1 for the 32-bit view.
  int ViewIndex(std::uint32_t access) const;
  // The key, or null when the view has none.
  const Key* Find(std::uint32_t access, const std::u16string& key) const;

  bool windows64_ = true;
  std::map<std::u16string, Key> views_[2];  // 64-bit, 32-bit; by folded path
};

#endif  // PATCHLAUNCHER_PREVIEW_REGISTRY_SNAPSHOT_H_
