// The records that a verification reads beside the launcher's: an --expect
// file's values and the sources of a pending restart, each read from the
// registry snapshot.

#include "preview/records.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "apply/gate_table.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/tools.h"
#include "preview/export_file.h"
#include "preview/registry_snapshot.h"
#include "preview/words.h"
#include "probe/registry_reader.h"
#include "regexport/registry_export.h"

namespace {

using platform::kRegBinary;
using platform::kRegDword;
using platform::kRegExpandSz;
using platform::kRegSz;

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

// The key of a record in the view it is read in, as the launcher reads its
// gates: one below SOFTWARE\WOW6432Node in the 32-bit view, as the key below
// SOFTWARE that it names there (on 32-bit Windows too, whose one registry is
// that view), any other in the edition's view. So one file of records holds
// for every kind of machine.
SnapshotKey ViewOf(const ExpectedRecord& record, int use64BitView) {
  const std::u16string inView = KeyOfWow6432Node(record.key);
  if (!inView.empty()) return {kAccess32BitView, inView};
  return {use64BitView != 0 ? kAccess64BitView : kAccess32BitView, record.key};
}

bool IsWow6432Path(const std::u16string& key) {
  return !KeyOfWow6432Node(key).empty();
}

std::u16string Refused(const std::u16string& file, const std::u16string& why) {
  return file + u": " + why;
}

// The text of a string's data up to its first zero unit; *ended says
// whether there was one.
std::u16string UnitsOf(const std::vector<std::uint8_t>& data,
                       bool* ended = nullptr) {
  return text::FromRegistryData(data.data(), data.size(), ended);
}

bool IsString(std::uint32_t type) {
  return type == kRegSz || type == kRegExpandSz;
}

// Whether the data found is the data expected: a string's text up to its
// first zero unit (a program that sets one may store its terminating zero
// or not), any other type's bytes. Of a value kept in part (an export's
// reader keeps the first bytes), a text is known only when its first zero
// unit lies in the part kept; otherwise it is longer than any text that a
// record may expect.
bool SameData(const ExpectedRecord& r) {
  const bool whole = r.foundData.size() == r.foundSize;
  if (!IsString(r.type)) return whole && r.foundData == r.data;
  bool ended = false;
  const std::u16string found = UnitsOf(r.foundData, &ended);
  return (whole || ended) && found == UnitsOf(r.data);
}

// Whether a value holds data: a byte other than zero. Of a value kept in
// part whose part is all zeros, it cannot be told.
Tristate HoldsData(const platform::RegistryValue& value) {
  for (std::uint8_t b : value.data) {
    if (b != 0) return Tristate::kYes;
  }
  return value.data.size() == value.size ? Tristate::kNo : Tristate::kUnknown;
}

// What a place says of a pending restart: a key that is there, or a value
// that holds data; unknown where either cannot be read.
Tristate RestartPendingAt(const RegistrySnapshot& snapshot,
                          const RestartPlace& place) {
  const ReadAnswer key = snapshot.KeyAnswer(kAccess64BitView, place.key);
  if (key == ReadAnswer::kAbsent) return Tristate::kNo;
  if (key != ReadAnswer::kRead) return Tristate::kUnknown;
  if (place.value == nullptr) return Tristate::kYes;
  platform::RegistryValue value;
  const ReadAnswer read =
      snapshot.Value(kAccess64BitView, place.key, place.value, &value).answer;
  if (read == ReadAnswer::kAbsent) return Tristate::kNo;
  if (read != ReadAnswer::kRead) return Tristate::kUnknown;
  return HoldsData(value);
}

// The key below SOFTWARE that a record names, without WOW6432Node: the key
// in its view.
std::u16string KeyInView(const ExpectedRecord& record) {
  return ViewOf(record, 1).second;
}

std::u16string RecordName(const ExpectedRecord& r) {
  return r.key + u"\\" + (r.value.empty() ? u"@" : r.value);
}

// Whether key is gateKey or lies below it, letters A to Z in any case.
bool AtOrBelow(const std::u16string& key, const char16_t* gateKey) {
  const std::u16string below = gateKey + std::u16string(u"\\");
  return text::EqualIgnoringAsciiCase(key.c_str(), gateKey) ||
         text::StartsWithIgnoringAsciiCase(key.c_str(), below.c_str());
}

// The finding of a record that must be there below a gate's own key, or
// nothing: the gate verifies its patch, and where its add-on is not
// installed the record is absent, so one file would fail there.
void AddGateRecordFinding(const ExpectedRecord& r,
                          std::vector<Finding>* findings) {
  if (r.absent) return;
  const std::u16string key = KeyInView(r);
  for (std::size_t i = 0; i < kGateRuleCount; ++i) {
    const GateRule& rule = kGateRules[i];
    for (const PerEdition* keys : {&rule.keys.first, &rule.keys.second}) {
      for (int edition : {0, 1}) {
        const char16_t* gateKey = keys->In(edition);
        if (gateKey == nullptr || !AtOrBelow(key, gateKey)) continue;
        const bool oneEdition = !text::Equal(gateKey, keys->In(1 - edition));
        findings->push_back(
            {Code::kExpectGateRecord, u"",
             u"the --expect record " + RecordName(r) +
                 u" lies below the key that the gate of " + rule.name +
                 u" reads: that patch is verified by its gate, and where its "
                 u"add-on is not installed the record is absent, so --verify "
                 u"fails there" +
                 (oneEdition ? u"; the key is the " +
                                   std::u16string(edition ? u"x64" : u"x86") +
                                   u" edition's alone, which the other never "
                                   u"holds"
                             : u"")});
        return;
      }
    }
  }
}

// Whether two records expect the same of a value.
bool SameExpectation(const ExpectedRecord& a, const ExpectedRecord& b) {
  if (a.absent || b.absent) return a.absent == b.absent;
  return a.type == b.type &&
         (IsString(a.type) ? UnitsOf(a.data) == UnitsOf(b.data)
                           : a.data == b.data);
}

}  // namespace

bool ReadExpectFile(const std::u16string& file,
                    std::vector<ExpectedRecord>* records,
                    std::u16string* error) {
  RegistryExportReader reader(
      RegistryExportReader::EveryKey{kMaxExpectedValues, kKeptValueBytes});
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
      if (v.size > kValueReadBytes) {
        *error = Refused(
            file, key.path + u"\\" + (v.name.empty() ? u"@" : v.name) +
                      u" holds " + Decimal(static_cast<long long>(v.size)) +
                      u" bytes: the launcher reads at most " +
                      Decimal(kValueReadBytes) +
                      u" of a value, and no more is expected here");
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

void AddExpectFindings(const std::vector<ExpectedRecord>& records,
                       std::vector<Finding>* findings) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ExpectedRecord& r = records[i];
    AddGateRecordFinding(r, findings);
    // The 32-bit edition reads a key and its WOW6432Node spelling in its one
    // view: two records of one value there that expect different things
    // cannot both hold.
    for (std::size_t j = 0; j < i; ++j) {
      const ExpectedRecord& other = records[j];
      if (IsWow6432Path(r.key) == IsWow6432Path(other.key) ||
          !text::EqualIgnoringAsciiCase(KeyInView(r).c_str(),
                                        KeyInView(other).c_str()) ||
          !text::EqualIgnoringAsciiCase(r.value.c_str(), other.value.c_str()) ||
          SameExpectation(r, other)) {
        continue;
      }
      findings->push_back(
          {Code::kExpectRecordConflict, u"",
           u"the --expect records " + RecordName(r) + u" and " +
               RecordName(other) +
               u" expect different things of one value of the 32-bit "
               u"edition, which reads both in the 32-bit view: no machine "
               u"with the 32-bit edition holds both, so --verify fails on "
               u"every one"});
    }
  }
}

void AddRecordReads(const std::vector<ExpectedRecord>& records,
                    std::vector<SnapshotKey>* keys,
                    std::vector<std::u16string>* names) {
  // A key read in the edition's view is taken in both: which one is read is
  // known once the edition is.
  for (const ExpectedRecord& r : records) {
    keys->push_back(ViewOf(r, 1));
    if (!IsWow6432Path(r.key)) keys->push_back(ViewOf(r, 0));
    names->push_back(r.value);
  }
  for (const RestartPlace& place : kRestartPlaces) {
    keys->push_back({kAccess64BitView, place.key});
    if (place.value != nullptr) names->push_back(place.value);
  }
}

void ReadExpectedRecords(const RegistrySnapshot& snapshot, int use64BitView,
                         std::vector<ExpectedRecord>* records) {
  for (ExpectedRecord& r : *records) {
    const SnapshotKey key = ViewOf(r, use64BitView);
    platform::RegistryValue value;
    const ReadResult read =
        snapshot.Value(key.first, key.second, r.value, &value);
    r.found = {platform::Reads64BitView(key.first) ? 64 : 32,
               key.second,
               r.value,
               read.answer,
               read.status,
               u""};
    if (read.answer != ReadAnswer::kRead) continue;
    r.foundType = value.type;
    r.foundData = value.data;
    r.foundSize = value.size;
    char16_t text[platform::kMaxPath];
    ValueText(value.data.data(), value.data.size(), text);
    r.found.data = text;
  }
}

Tristate HoldsAsExpected(const ExpectedRecord& r) {
  const ReadAnswer answer = r.found.answer;
  if (answer != ReadAnswer::kRead && answer != ReadAnswer::kAbsent) {
    return Tristate::kUnknown;
  }
  const bool present = answer == ReadAnswer::kRead;
  if (r.absent || !present) {
    return r.absent != present ? Tristate::kYes : Tristate::kNo;
  }
  return r.foundType == r.type && SameData(r) ? Tristate::kYes : Tristate::kNo;
}

std::u16string DataText(bool present, std::uint32_t type,
                        const std::vector<std::uint8_t>& kept,
                        std::uint64_t size) {
  if (!present) return u"none";
  // Of a value kept in part, and of one longer than any record expects
  // (read whole, live), the first bytes, and its size.
  const std::vector<std::uint8_t> data(
      kept.begin(),
      kept.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                         kept.size(), 2 * kValueReadBytes)));
  const bool whole = size == data.size();
  const std::u16string ofSize =
      whole ? u"" : u" (" + Decimal(static_cast<long long>(size)) + u" bytes)";
  if (IsString(type)) {
    bool ended = false;
    const std::u16string text = UnitsOf(data, &ended);
    return u"\"" + text + (whole || ended ? u"" : u"...") + u"\"" + ofSize;
  }
  if (type == kRegDword && data.size() == 4) {
    char number[16];
    std::snprintf(number, sizeof number, "dword:%08x",
                  static_cast<unsigned>(data[0] | data[1] << 8 | data[2] << 16 |
                                        static_cast<unsigned>(data[3]) << 24));
    return Widened(number);
  }
  std::string hex =
      type == kRegBinary ? "hex:" : "hex(" + std::to_string(type) + "):";
  for (std::size_t i = 0; i < data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%s%02x", i > 0 ? "," : "", data[i]);
    hex += byte;
  }
  return Widened(hex) + (whole ? u"" : u"...") + ofSize;
}

std::u16string DataText(bool present, std::uint32_t type,
                        const std::vector<std::uint8_t>& data) {
  return DataText(present, type, data, data.size());
}

std::vector<RestartSource> ReadRestartSources(
    const RegistrySnapshot& snapshot) {
  std::vector<RestartSource> sources;
  for (const RestartPlace& place : kRestartPlaces) {
    sources.push_back({place.name, RestartPendingAt(snapshot, place)});
  }
  return sources;
}
