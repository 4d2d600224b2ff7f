// Fuzzes ShouldRunPatch against an oracle written from the gate rules, over
// random registry records in both views, and checks each read's view.
// Input: a flags byte (bit 0: use64BitView, bit 1: 32-bit Windows), a name
// byte (an index into kNames; 0xFF: a fuzz_support.h text follows), then
// records of a slot byte and a data byte (see Apply).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "apply/gates.h"
#include "fuzz/fuzz_support.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "tests/unit/registry_keys.h"

namespace {

using keys::kGildmere;
using keys::kLumbrel;
using keys::kOrbisk1;
using keys::kOrbisk2;
using keys::kQuintel4;
using keys::kQuintel6;
using keys::kSaffrel;

using Bytes = std::vector<std::uint8_t>;
using Text = std::u16string;

constexpr std::uint32_t kEdition64 = 0x101;
constexpr std::uint32_t k32BitView = 0x201;
constexpr int kMaxRecords = 12;

// The gate keys, some in another letter case (the same key to the
// registry), and look-alikes that are other keys.
const Text kKeys[16] = {
    kLumbrel,
    kQuintel6,
    kQuintel4,
    kSaffrel,
    kOrbisk1,
    kOrbisk2,
    kGildmere,
    u"software\\veltrane\\kesmarversions\\lumbrel\\V21.0",
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    u"{39d0e6b4-7c21-4a9f-b563-8f2a0d4e91c7}",
    u"SOFTWARE\\VELTRANE\\KesmarVersions\\QuintelV1\\v6.0",
    u"SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\v21.00",
    u"SOFTWARE\\Veltrane\\KesmarVersions\\QuintelV1\\v6",
    u"SOFTWARE\\Veltrane\\KesmarVersions\\Saffrel Effects\\v4.0.0 ",
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    u"{6A3E0F91-2B7D-4C58-9E14-D07B35A1C6E2}\\Sub",
    u"SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel",
    u"SOFTWARE\\Veltrane\\KesmarVersions\\QuintelV1\\v4.0.0\\Extra",
};

const Text kValueNames[8] = {
    u"Version",     u"DisplayVersion", u"DisplayName",   u"version",
    u"DISPLAYNAME", u"Version ",       u"DisplayVersio", u"Display Name",
};

// The rule names and variants of them that no rule holds.
const Text kNames[] = {
    u"corefix.exe",
    u"lumbrel_fix.exe",
    u"orbisk_fix.exe",
    u"quintelv1_fix.exe",
    u"saffrel_effects_fix.exe",
    u"gildmere_fix.exe",
    u"Lumbrel_fix.exe",
    u"ORBISK_FIX.EXE",
    u"quintelv1_fix.exe ",
    u"saffrel_effects_fix",
    u"gildmere_fix.exe.exe",
    u"lumbrel_fix.ex",
    u"",
    u"runtime_update.exe",
    u"quintelv2_fix.exe",
    u"xgildmere_fix.exe",
};

Bytes Padded(Bytes data, std::size_t size) {
  data.resize(size, 0);
  return data;
}

// The version texts and look-alikes, cut and padded in the ways that the
// reader must handle: no zero, junk after the zero, an odd byte, and data
// just within and just over 260 bytes.
std::vector<Bytes> MakeData() {
  std::vector<Bytes> all;
  for (const Text& t :
       {u"21.0", u"2.0.136", u"2.0.049", u"6.0", u"4.0.0", u"5.0",
        u"Gildmere Volumes 1-2", u"gildmere volumes 1-2",
        u"Gildmere Volumes 1-2 ", u"21.0 ", u"21", u"4.0", u"6.0.0", u"2.0.13",
        u"", u"5.00", u"Gildmere Volumes 1-3", u"2.0.0490"}) {
    all.push_back(host::Utf16Bytes(t, true));
  }
  all.push_back(host::Utf16Bytes(u"21.0", false));
  all.push_back(host::Utf16Bytes(Text(u"4.0.0\0junk", 10), true));
  Bytes odd = host::Utf16Bytes(u"5.0", false);
  odd.push_back(0);
  all.push_back(odd);
  odd.back() = 'x';
  all.push_back(odd);
  all.push_back(Padded(host::Utf16Bytes(u"21.0", true), 260));
  all.push_back(Padded(host::Utf16Bytes(u"21.0", true), 261));
  all.push_back(Padded(host::Utf16Bytes(u"Gildmere Volumes 1-2", true), 262));
  all.push_back(Padded(host::Utf16Bytes(u"6.0", false), 259));
  all.push_back(Bytes{});
  return all;
}

const std::vector<Bytes>& Data() {
  static const std::vector<Bytes> data = MakeData();
  return data;
}

Text FoldAscii(Text s) {
  for (char16_t& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
  }
  return s;
}

// The oracle's own registry: what each store holds, names folded, as the
// records were applied.
class Model {
 public:
  explicit Model(bool windows64) : windows64_(windows64) {}

  void Set(bool in32, const Text& key, const Text& name, const Bytes& data) {
    values_[{Store(in32), FoldAscii(key), FoldAscii(name)}] = data;
  }
  void Deny(bool in32, const Text& key) {
    denied_.insert({Store(in32), FoldAscii(key)});
  }

  // The text of a readable value (up to its first zero unit), nullopt when
  // the value is absent: no key, no value, denied, or over 260 bytes.
  std::optional<Text> Read(const Text& key, const Text& name,
                           std::uint32_t access) const {
    const int store = Store((access & 0x100) == 0);
    if (denied_.count({store, FoldAscii(key)})) return std::nullopt;
    auto it = values_.find({store, FoldAscii(key), FoldAscii(name)});
    if (it == values_.end() || it->second.size() > 260) return std::nullopt;
    return fuzz::UnitsUpToZero(it->second);
  }

 private:
  int Store(bool in32) const { return windows64_ && in32 ? 1 : 0; }

  bool windows64_;
  std::map<std::tuple<int, Text, Text>, Bytes> values_;
  std::set<std::pair<int, Text>> denied_;
};

// A record: slot bit 0 the view (1: 32-bit), bits 1-4 the key, bits 5-7 the
// value name; the data byte indexes Data(), and its values past Data() deny
// the key instead.
void Apply(fuzz::Reader& input, Model& model) {
  const std::uint8_t slot = input.Byte();
  const std::uint8_t choice = input.Byte();
  const bool in32 = (slot & 1) != 0;
  const host::View view = in32 ? host::View::k32 : host::View::k64;
  const Text& key = kKeys[(slot >> 1) & 15];
  const Text& name = kValueNames[slot >> 5];
  if (choice >= Data().size()) {
    host::DenyRegistryKey(view, key);
    model.Deny(in32, key);
    return;
  }
  const std::uint32_t type = choice % 3 == 0 ? host::kRegBinary : host::kRegSz;
  host::SetRegistryValue(view, key, name, type, Data()[choice]);
  model.Set(in32, key, name, Data()[choice]);
}

struct ExpectedRead {
  Text key;
  Text value;
  std::uint32_t access;
};

// Reads the model and notes the read the gate is to make.
class Oracle {
 public:
  explicit Oracle(const Model& model) : model_(model) {}
  std::optional<Text> Read(const Text& key, const Text& value,
                           std::uint32_t access) {
    reads_.push_back({key, value, access});
    return model_.Read(key, value, access);
  }
  const std::vector<ExpectedRead>& Reads() const { return reads_; }

 private:
  const Model& model_;
  std::vector<ExpectedRead> reads_;
};

// Present and none of the skip texts: launch.
bool Differs(const std::optional<Text>& v, std::initializer_list<Text> skips) {
  if (!v) return false;
  for (const Text& skip : skips) {
    if (*v == skip) return false;
  }
  return true;
}

bool Orbisk(Oracle& o) {
  std::optional<Text> v = o.Read(kOrbisk1, u"DisplayVersion", k32BitView);
  if (!v) v = o.Read(kOrbisk2, u"DisplayVersion", k32BitView);
  return Differs(v, {u"2.0.136", u"2.0.049"});
}

bool Gildmere(Oracle& o) {
  const std::optional<Text> n = o.Read(kGildmere, u"DisplayName", k32BitView);
  if (!n) return false;
  if (*n != u"Gildmere Volumes 1-2") return true;
  const std::optional<Text> v =
      o.Read(kGildmere, u"DisplayVersion", k32BitView);
  return !v || *v != u"5.0";
}

// The gate rules, written out one by one.
bool ShouldLaunch(const Text& name, bool use64, Oracle& o) {
  const std::uint32_t edition = use64 ? kEdition64 : k32BitView;
  if (name == u"lumbrel_fix.exe") {
    return Differs(o.Read(kLumbrel, u"Version", edition), {u"21.0"});
  }
  if (name == u"orbisk_fix.exe") return Orbisk(o);
  if (name == u"quintelv1_fix.exe") {
    return Differs(o.Read(use64 ? kQuintel6 : kQuintel4, u"Version", edition),
                   {use64 ? u"6.0" : u"4.0.0"});
  }
  if (name == u"saffrel_effects_fix.exe") {
    return Differs(o.Read(kSaffrel, u"Version", edition), {u"4.0.0"});
  }
  if (name == u"gildmere_fix.exe") return Gildmere(o);
  return true;
}

// The reads made are the oracle's, in order, each in its view; a read whose
// key did not open records no value name.
void CheckReads(const std::vector<ExpectedRead>& expected) {
  const std::vector<host::RegistryRead>& reads = host::RegistryReads();
  FUZZ_CHECK(reads.size() == expected.size());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    FUZZ_CHECK(reads[i].key == expected[i].key);
    FUZZ_CHECK(reads[i].access == expected[i].access);
    const bool opened = !reads[i].value.empty();
    FUZZ_CHECK(opened || reads[i].status != platform::kErrorSuccess);
    if (opened) FUZZ_CHECK(reads[i].value == expected[i].value);
  }
}

Text NameFrom(fuzz::Reader& input) {
  const std::uint8_t pick = input.Byte();
  if (pick == 0xFF) return fuzz::UpToZero(input.Text());
  return kNames[pick % (sizeof(kNames) / sizeof(kNames[0]))];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  host::Reset();
  fuzz::Reader input(data, size);
  const std::uint8_t flags = input.Byte();
  const bool use64 = (flags & 1) != 0;
  const bool windows64 = (flags & 2) == 0;
  host::SetWindows64(windows64);
  const Text name = NameFrom(input);
  Model model(windows64);
  // More records than the gates have slots only slow the runs down.
  for (int i = 0; i < kMaxRecords && !input.Empty(); ++i) Apply(input, model);

  Oracle oracle(model);
  const bool expected = ShouldLaunch(name, use64, oracle);
  FUZZ_CHECK(ShouldRunPatch(name.c_str(), use64 ? 1 : 0) == expected);
  CheckReads(oracle.Reads());
  // Freeing the run's records here keeps libFuzzer from taking them for a
  // leak and running the input again.
  host::Reset();
  return 0;
}
