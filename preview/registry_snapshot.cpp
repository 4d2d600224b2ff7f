// The registry that a preview plans over, answered as the registry read
// answers.

#include "preview/registry_snapshot.h"

#include "platform/value_query.h"
#include "regexport/registry_export.h"

// Answers registry reads from keys held in memory. SetKey and SetKeyNotInExport fill one map per
// view, and Find is the lookup behind Read, Covers, KeyAnswer and Value. Storing and finding both
// go through ViewIndex and FoldRegistryName, so they meet on the same entry whatever the spelling
// folds from. SetWindows64 belongs before the first key is stored: ViewIndex depends on it, and a
// key filed in map 1 is no longer found once windows64_ is false.
ReadAnswer AnswerOf(long status) {
  switch (status) {
    case platform::kErrorSuccess:
      return ReadAnswer::kRead;
    case platform::kErrorFileNotFound:
      return ReadAnswer::kAbsent;
    case platform::kErrorAccessDenied:
      return ReadAnswer::kDenied;
    case platform::kErrorMoreData:
      return ReadAnswer::kTooLong;
    default:
      return ReadAnswer::kFailed;
  }
}

int RegistrySnapshot::ViewIndex(std::uint32_t access) const {
  return windows64_ && !platform::Reads64BitView(access) ? 1 : 0;
}

void RegistrySnapshot::SetKey(
    std::uint32_t access, const std::u16string& key, long status,
    const std::vector<platform::RegistryValue>& values) {
  Key& k = views_[ViewIndex(access)][FoldRegistryName(key)];
  k.status = status;
  k.covered = true;
  for (const platform::RegistryValue& v : values) {
    // A later value whose name folds alike replaces the earlier one. Values from a previous SetKey
    // of the same key stay unless they are named again.
    k.values[FoldRegistryName(v.name)] = v;
  }
}

void RegistrySnapshot::SetKeyNotInExport(std::uint32_t access,
                                         const std::u16string& key) {
  Key& k = views_[ViewIndex(access)][FoldRegistryName(key)];
  k.covered = false;
  k.values.clear();
}

const RegistrySnapshot::Key* RegistrySnapshot::Find(
    std::uint32_t access, const std::u16string& key) const {
  const auto& view = views_[ViewIndex(access)];
  const auto found = view.find(FoldRegistryName(key));
  return found == view.end() ? nullptr : &found->second;
}

long RegistrySnapshot::Read(const char16_t* subKey, const char16_t* valueName,
                            std::uint32_t access, std::uint8_t* data,
                            std::uint32_t* byteCount) const {
  platform::RegistryValue value;
  const ReadResult read = Value(access, subKey, valueName, &value);
  // This case must come before the status test: its status is 0, the number of success, so the
  // untouched value would otherwise be answered as one that was read.
  if (read.answer == ReadAnswer::kNotInExport) {
    return platform::kErrorFileNotFound;
  }
  if (read.status != platform::kErrorSuccess) return read.status;
  // A value kept in part holds more than any read of the launcher's offers.
  return platform::AnswerValueQuery(value.type, value.data, value.size, data,
                                    byteCount);
}

bool RegistrySnapshot::Covers(std::uint32_t access,
                              const std::u16string& key) const {
  const Key* k = Find(access, key);
  // A key that was never stored counts as covered: its absence is itself an answer.
  return k == nullptr || k->covered;
}

ReadAnswer RegistrySnapshot::KeyAnswer(std::uint32_t access,
                                       const std::u16string& key) const {
  const Key* k = Find(access, key);
  if (k == nullptr) return ReadAnswer::kAbsent;
  return k->covered ? AnswerOf(k->status) : ReadAnswer::kNotInExport;
}

ReadResult RegistrySnapshot::Value(std::uint32_t access,
                                   const std::u16string& key,
                                   const std::u16string& name,
                                   platform::RegistryValue* value) const {
  const Key* k = Find(access, key);
  if (k == nullptr) return {ReadAnswer::kAbsent, platform::kErrorFileNotFound};
  if (!k->covered) return {ReadAnswer::kNotInExport, 0};
  if (k->status != platform::kErrorSuccess) {
    return {AnswerOf(k->status), k->status};
  }
  const auto found = k->values.find(FoldRegistryName(name));
  if (found == k->values.end()) {
    return {ReadAnswer::kAbsent, platform::kErrorFileNotFound};
  }
  *value = found->second;
  // *value is filled even when the value's own status is a failure, so callers go by the answer;
  // the earlier returns leave *value untouched.
  return {AnswerOf(value->status), value->status};
}
