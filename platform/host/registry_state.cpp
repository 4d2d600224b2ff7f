// Host-only: the simulated HKEY_LOCAL_MACHINE behind the registry read,
// with a 64-bit and a 32-bit view, giving the statuses and byte counts that
// Windows gives. Every read is recorded.

#include <algorithm>
#include <map>
#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/value_query.h"

namespace host {
namespace {

struct Value {
  std::u16string name;  // as it was set
  std::uint32_t type;
  std::vector<std::uint8_t> data;
};

struct Key {
  bool denied = false;
  std::map<std::u16string, Value> values;  // by folded name
};

// A string value that another program writes at a moment of the simulated
// clock.
struct TimedWrite {
  std::uint64_t atMs;
  View view;
  std::u16string key, name, text;
};

// A value that the nth question of the tools' reads sets once answered.
struct Change {
  int nth;
  View view;
  std::u16string key, name;
  std::uint32_t type;
  std::vector<std::uint8_t> data;
};

struct RegistryState {
  std::map<std::u16string, Key> views[2];  // by folded key path
  std::vector<RegistryRead> reads;
  std::vector<TimedWrite> writes;
  std::vector<Change> changes;
  int toolQueries = 0;
};

RegistryState& State() {
  static RegistryState state;
  return state;
}

// On 32-bit Windows there is one registry: both views are the same store.
std::map<std::u16string, Key>& Store(View view) {
  const bool separate = internal::Windows64() && view == View::k32;
  return State().views[separate ? 1 : 0];
}

View ViewOf(std::uint32_t access) {
  return platform::Reads64BitView(access) ? View::k64 : View::k32;
}

// Adds the key and every key above it, since a key cannot exist without them.
Key& MakeKey(View view, const std::u16string& key) {
  const std::u16string folded = text::LowerAscii(key);
  for (std::size_t at = folded.find(u'\\'); at != std::u16string::npos;
       at = folded.find(u'\\', at + 1)) {
    Store(view)[folded.substr(0, at)];
  }
  return Store(view)[folded];
}

}  // namespace

void internal::ResetRegistry() { State() = RegistryState{}; }

void AddRegistryKey(View view, const std::u16string& key) {
  MakeKey(view, key);
}

void SetRegistryValue(View view, const std::u16string& key,
                      const std::u16string& name, std::uint32_t type,
                      const std::vector<std::uint8_t>& data) {
  MakeKey(view, key).values[text::LowerAscii(name)] = {name, type, data};
}

std::vector<std::uint8_t> Utf16Bytes(const std::u16string& text,
                                     bool withZero) {
  std::vector<std::uint8_t> data;
  for (char16_t unit : text) {
    data.push_back(static_cast<std::uint8_t>(unit & 0xff));
    data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  if (withZero) data.insert(data.end(), {0, 0});
  return data;
}

void SetRegistryString(View view, const std::u16string& key,
                       const std::u16string& name, const std::u16string& text) {
  SetRegistryValue(view, key, name, kRegSz, Utf16Bytes(text, true));
}

void SetRegistryStringAt(std::uint64_t atMs, View view,
                         const std::u16string& key, const std::u16string& name,
                         const std::u16string& text) {
  State().writes.push_back({atMs, view, key, name, text});
}

void DenyRegistryKey(View view, const std::u16string& key) {
  MakeKey(view, key).denied = true;
}

const std::vector<RegistryRead>& RegistryReads() { return State().reads; }

void ChangeRegistryValueAfterQuery(int nth, View view,
                                   const std::u16string& key,
                                   const std::u16string& name,
                                   std::uint32_t type,
                                   const std::vector<std::uint8_t>& data) {
  State().changes.push_back({nth, view, key, name, type, data});
}

namespace {

// The writes whose time has come are there for every read from now on.
void ApplyTimedWrites() {
  auto& writes = State().writes;
  for (auto it = writes.begin(); it != writes.end();) {
    if (it->atMs > WaitedMs()) {
      ++it;
      continue;
    }
    SetRegistryString(it->view, it->key, it->name, it->text);
    it = writes.erase(it);
  }
}

// What RegOpenKeyExW answers: the key, or null with its status.
const Key* OpenKey(const char16_t* subKey, std::uint32_t access, long* status) {
  const auto& store = Store(ViewOf(access));
  const auto key = store.find(text::LowerAscii(subKey));
  *status = key == store.end()   ? platform::kErrorFileNotFound
            : key->second.denied ? platform::kErrorAccessDenied
                                 : platform::kErrorSuccess;
  return *status == platform::kErrorSuccess ? &key->second : nullptr;
}

// What RegOpenKeyExW and RegQueryValueExW answer: the open's status when the
// key is missing or denied, else the query's, with the value's type.
long Answer(const char16_t* subKey, const char16_t* valueName,
            std::uint32_t access, std::uint32_t* type, std::uint8_t* data,
            std::uint32_t* byteCount) {
  long status = platform::kErrorSuccess;
  const Key* key = OpenKey(subKey, access, &status);
  if (key == nullptr) return status;
  const auto value = key->values.find(text::LowerAscii(valueName));
  if (value == key->values.end()) return platform::kErrorFileNotFound;
  *type = value->second.type;
  return platform::AnswerValueQuery(value->second.type, value->second.data,
                                    data, byteCount);
}

std::uint32_t AccessOf(View view) {
  return platform::kKeyQueryValue |
         (view == View::k64 ? platform::kKeyWow64_64Key
                            : platform::kKeyWow64_32Key);
}

}  // namespace

long QueryRegistryValue(View view, const std::u16string& key,
                        const std::u16string& name, std::uint32_t* type,
                        std::uint8_t* data, std::uint32_t* byteCount) {
  return Answer(key.c_str(), name.c_str(), AccessOf(view), type, data,
                byteCount);
}

long internal::ReadSimulatedValue(const char16_t* subKey,
                                  const char16_t* valueName,
                                  std::uint32_t access, std::uint8_t* data,
                                  std::uint32_t* byteCount) {
  ApplyTimedWrites();
  std::uint32_t type = 0;
  const long status =
      internal::CallFails(Op::kReadMachineValue)
          ? platform::kErrorFileNotFound
          : Answer(subKey, valueName, access, &type, data, byteCount);
  State().reads.push_back({subKey, access, valueName, status, WaitedMs()});
  return status;
}

long internal::OpenSimulatedKey(const char16_t* subKey, std::uint32_t access) {
  ApplyTimedWrites();
  long status = platform::kErrorSuccess;
  OpenKey(subKey, access, &status);
  return status;
}

long internal::QuerySimulatedValue(const char16_t* subKey,
                                   const char16_t* valueName,
                                   std::uint32_t access, std::uint32_t* type,
                                   std::uint8_t* data,
                                   std::uint32_t* byteCount) {
  ApplyTimedWrites();
  const long status = Answer(subKey, valueName, access, type, data, byteCount);
  const int nth = ++State().toolQueries;
  for (const Change& c : State().changes) {
    if (c.nth == nth) SetRegistryValue(c.view, c.key, c.name, c.type, c.data);
  }
  return status;
}

}  // namespace host
