// The records that a verification reads beside the launcher's: an --expect
// file's values and the sources of a pending restart, each read from the
// registry snapshot.

#include "preview/records.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/text.h"
#include "platform/tools.h"
#include "preview/export_file.h"
#include "preview/registry_snapshot.h"
#include "preview/words.h"
#include "probe/registry_reader.h"
#include "regexport/registry_export.h"

namespace {

constexpr char16_t kWow6432Node[] = u"SOFTWARE\\WOW6432Node\\";
constexpr char16_t kSoftware[] = u"SOFTWARE\\";

// The most the launcher reads of a value, and one byte more: enough to tell
// a value too long for it.
constexpr std::uint32_t kMaxBytes = platform::kMaxPath;
constexpr std::uint32_t kKeptBytes = kMaxBytes + 1;

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegDword = 4;

// Where Windows says that a restart is pending, as Configuration Manager
// looks: a key that is there, or a value with data. All in the 64-bit view,
// which the servicing stack writes.
struct RestartPlace {
  const char16_t* name;
  const char16_t* key;
  const char16_t* value;  // null: the key's being there says it
};
const RestartPlace kRestartPlaces[] = {
    {u"Component Based Servicing\\RebootPending",
     u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based "
     u"Servicing\\RebootPending",
     nullptr},
    {u"WindowsUpdate\\Auto Update\\RebootRequired",
     u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto "
     u"Update\\RebootRequired",
     nullptr},
    {u"Session Manager PendingFileRenameOperations",
     u"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
     u"PendingFileRenameOperations"},
};

bool IsWow6432Path(const std::u16string& key) {
  return text::StartsWithIgnoringAsciiCase(key.c_str(), kWow6432Node);
}

// The key of a record in the view it is read in.
SnapshotKey ViewOf(const ExpectedRecord& record, bool windows64) {
  if (windows64 && IsWow6432Path(record.key)) {
    return {kAccess32BitView,
            kSoftware + record.key.substr(text::Length(kWow6432Node))};
  }
  return {kAccess64BitView, record.key};
}

std::u16string Refused(const std::u16string& file, const std::u16string& why) {
  return file + u": " + why;
}

// The texts of a string's data up to its first zero unit.
std::u16string UnitsOf(const std::vector<std::uint8_t>& data) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    units += c;
  }
  return units;
}

bool IsString(std::uint32_t type) {
  return type == kRegSz || type == kRegExpandSz;
}

}  // namespace

bool ReadExpectFile(const std::u16string& file,
                    std::vector<ExpectedRecord>* records,
                    std::u16string* error) {
  RegistryExportReader reader(
      RegistryExportReader::EveryKey{kMaxExpectedValues, kKeptBytes});
  if (!ReadExportFile(file, &reader, error)) return false;
  const ExportContents& contents = reader.contents();
  if (contents.hasOtherRoots) {
    *error = Refused(file,
                     u"names keys outside HKEY_LOCAL_MACHINE, where "
                     u"the launcher reads nothing");
    return false;
  }
  if (contents.hasKeyDeletions) {
    *error = Refused(file,
                     u"deletes a key ([-...]): it lists values, each as it "
                     u"must be or as \"name\"=- where it must be absent");
    return false;
  }
  records->clear();
  for (const auto& [folded, key] : contents.keys) {
    for (const ExportValue& v : key.values) {
      if (v.size > kMaxBytes) {
        *error = Refused(
            file, key.path + u"\\" + (v.name.empty() ? u"@" : v.name) +
                      u" holds " + Decimal(static_cast<long long>(v.size)) +
                      u" bytes: the launcher reads at most 260 of a value, "
                      u"and no more is expected here");
        return false;
      }
      ExpectedRecord record;
      record.key = key.path;
      record.value = v.name;
      record.absent = v.deleted;
      record.type = v.type;
      record.data = v.data;
      records->push_back(record);
    }
  }
  if (records->empty()) {
    *error = Refused(file, u"lists no value");
    return false;
  }
  return true;
}

void AddRecordReads(const std::vector<ExpectedRecord>& records,
                    std::vector<SnapshotKey>* keys,
                    std::vector<std::u16string>* names) {
  // Both views of each that WOW6432Node names: which one is read is known
  // once the registry's Windows is.
  for (const ExpectedRecord& r : records) {
    keys->push_back(ViewOf(r, false));
    if (IsWow6432Path(r.key)) keys->push_back(ViewOf(r, true));
    names->push_back(r.value);
  }
  for (const RestartPlace& place : kRestartPlaces) {
    keys->push_back({kAccess64BitView, place.key});
    if (place.value != nullptr) names->push_back(place.value);
  }
}

void ReadExpectedRecords(bool windows64, std::vector<ExpectedRecord>* records) {
  for (ExpectedRecord& r : *records) {
    const SnapshotKey key = ViewOf(r, windows64);
    platform::RegistryValue value;
    const long status =
        ActiveSnapshot().Value(key.first, key.second, r.value, &value);
    r.found = {platform::Reads64BitView(key.first) ? 64 : 32, key.second,
               r.value, status, u""};
    if (status != platform::kErrorSuccess) continue;
    r.foundType = value.type;
    r.foundData = value.data;
    char16_t text[platform::kMaxPath];
    ValueText(value.data.data(), value.data.size(), text);
    r.found.data = text;
  }
}

Tristate HoldsAsExpected(const ExpectedRecord& r) {
  const long status = r.found.status;
  if (status != platform::kErrorSuccess &&
      status != platform::kErrorFileNotFound) {
    return Tristate::kUnknown;
  }
  const bool present = status == platform::kErrorSuccess;
  if (r.absent || !present) {
    return r.absent != present ? Tristate::kYes : Tristate::kNo;
  }
  // A string is its text, with its terminating zero or without: a program
  // that sets one may store either.
  const bool same = r.foundType == r.type &&
                    (IsString(r.type) ? UnitsOf(r.foundData) == UnitsOf(r.data)
                                      : r.foundData == r.data);
  return same ? Tristate::kYes : Tristate::kNo;
}

std::u16string DataText(bool present, std::uint32_t type,
                        const std::vector<std::uint8_t>& data) {
  if (!present) return u"none";
  if (IsString(type)) return u"\"" + UnitsOf(data) + u"\"";
  if (type == kRegDword && data.size() == 4) {
    char number[16];
    std::snprintf(number, sizeof number, "dword:%08x",
                  static_cast<unsigned>(data[0] | data[1] << 8 | data[2] << 16 |
                                        static_cast<unsigned>(data[3]) << 24));
    return Widened(number);
  }
  std::string hex = type == 3 ? "hex:" : "hex(" + std::to_string(type) + "):";
  for (std::size_t i = 0; i < data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%s%02x", i > 0 ? "," : "", data[i]);
    hex += byte;
  }
  return Widened(hex);
}

std::vector<RestartSource> ReadRestartSources() {
  std::vector<RestartSource> sources;
  for (const RestartPlace& place : kRestartPlaces) {
    RestartSource source{place.name, Tristate::kUnknown};
    const long status = ActiveSnapshot().KeyStatus(kAccess64BitView, place.key);
    if (status == platform::kErrorFileNotFound) {
      source.pending = Tristate::kNo;
    } else if (status == platform::kErrorSuccess) {
      platform::RegistryValue value;
      source.pending = place.value == nullptr ||
                               (ActiveSnapshot().Value(
                                    kAccess64BitView, place.key, place.value,
                                    &value) == platform::kErrorSuccess &&
                                !UnitsOf(value.data).empty())
                           ? Tristate::kYes
                           : Tristate::kNo;
    }
    sources.push_back(source);
  }
  return sources;
}
