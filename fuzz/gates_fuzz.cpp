// Fuzzes ShouldRunPatch against an oracle written from the gate rules, over
// random registry records in both views, and checks each read's view. The
// oracle says how each rule reads and compares; what it compares with, and
// where it reads, come from the table.
// Input: a flags byte (bit 0: use64BitView, bit 1: 32-bit Windows), a name
// byte (an index into Names(); 0xFF: a fuzz_support.h text follows), then
// records of a slot byte and a data byte (see Apply).

#include <algorithm>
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

#include "apply/gate_table.h"
#include "apply/gates.h"
#include "fuzz/fuzz_support.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Text = std::u16string;

constexpr std::uint32_t kEdition64 = 0x101;
constexpr std::uint32_t k32BitView = 0x201;
constexpr int kMaxRecords = 12;

// The facts of the rules, read from the table: what the gates compare is
// not written out again here, only how each rule reads it.
const GateRule& Rule(const char16_t* name) { return *FindGateRule(name); }
Text Key(const char16_t* rule, bool second = false, int edition = 1) {
  const TwoTexts& keys = Rule(rule).keys;
  return (second ? keys.second : keys.first).In(edition);
}
Text Skip(const char16_t* rule, bool second = false, int edition = 1) {
  const TwoTexts& skips = Rule(rule).skipVersions;
  return (second ? skips.second : skips.first).In(edition);
}
Text Value(const char16_t* rule) { return Rule(rule).valueName; }

Text FoldAscii(Text s) {
  for (char16_t& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
  }
  return s;
}

Text Upper(Text s) {
  for (char16_t& c : s) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
  }
  return s;
}

Text Cut(const Text& s, std::size_t units) {
  return s.substr(0, s.size() - units);
}

constexpr char16_t kLumbrel[] = u"lumbrel_fix.exe";
constexpr char16_t kOrbisk[] = u"orbisk_fix.exe";
constexpr char16_t kQuintel[] = u"quintelv1_fix.exe";
constexpr char16_t kSaffrel[] = u"saffrel_effects_fix.exe";
constexpr char16_t kGildmere[] = u"gildmere_fix.exe";

// The gate keys, some in another letter case (the same key to the
// registry), and look-alikes that are other keys: a key one unit longer or
// shorter, with a blank, below or above a gate key.
const std::vector<Text>& Keys() {
  static const std::vector<Text> keys = {
      Key(kLumbrel),
      Key(kQuintel, false, 1),
      Key(kQuintel, false, 0),
      Key(kSaffrel),
      Key(kOrbisk),
      Key(kOrbisk, true),
      Key(kGildmere),
      FoldAscii(Key(kLumbrel)),
      FoldAscii(Key(kGildmere)),
      Upper(Key(kQuintel, false, 1)),
      Key(kLumbrel) + u"0",
      Cut(Key(kQuintel, false, 1), 2),
      Key(kSaffrel) + u" ",
      Key(kOrbisk) + u"\\Sub",
      Key(kLumbrel).substr(0, Key(kLumbrel).rfind(u'\\')),
      Key(kQuintel, false, 0) + u"\\Extra",
  };
  return keys;
}

const std::vector<Text>& ValueNames() {
  static const std::vector<Text> names = {
      Value(kLumbrel),
      Value(kOrbisk),
      kNameValue,
      FoldAscii(Value(kLumbrel)),
      Upper(kNameValue),
      Value(kLumbrel) + u" ",
      Cut(Value(kOrbisk), 1),
      u"Display Name",
  };
  return names;
}

// The rule names and variants of them that no rule holds.
const std::vector<Text>& Names() {
  static const std::vector<Text> names = [] {
    std::vector<Text> all;
    for (std::size_t i = 0; i < kGateRuleCount; ++i) {
      all.push_back(kGateRules[i].name);
    }
    Text capital = kLumbrel;
    capital[0] = Upper(capital.substr(0, 1))[0];
    all.insert(all.end(), {capital, Upper(kOrbisk), Text(kQuintel) + u" ",
                           Cut(kSaffrel, 4), Text(kGildmere) + u".exe",
                           Cut(kLumbrel, 1), u"", u"runtime_update.exe",
                           u"quintelv2_fix.exe", Text(u"x") + kGildmere});
    return all;
  }();
  return names;
}

Bytes Padded(Bytes data, std::size_t size) {
  data.resize(size, 0);
  return data;
}

// The texts that the gates compare with and look-alikes of them (another
// case, a blank after, a unit more or fewer), cut and padded in the ways
// that the reader must handle: no zero, junk after the zero, an odd byte,
// and data just within and just over 260 bytes.
std::vector<Bytes> MakeData() {
  const Text name = Rule(kGildmere).requiredName;
  Text otherName = name;
  otherName.back() = static_cast<char16_t>(otherName.back() + 1);
  std::vector<Bytes> all;
  for (const Text& t :
       {Skip(kLumbrel), Skip(kOrbisk), Skip(kOrbisk, true),
        Skip(kQuintel, false, 1), Skip(kQuintel, false, 0), Skip(kGildmere),
        name, FoldAscii(name), name + u" ", Skip(kLumbrel) + u" ",
        Cut(Skip(kLumbrel), 2), Cut(Skip(kSaffrel), 2),
        Skip(kQuintel, false, 1) + u".0", Cut(Skip(kOrbisk), 1), Text(),
        Skip(kGildmere) + u"0", otherName, Skip(kOrbisk, true) + u"0"}) {
    all.push_back(host::Utf16Bytes(t, true));
  }
  all.push_back(host::Utf16Bytes(Skip(kLumbrel), false));
  all.push_back(host::Utf16Bytes(Skip(kSaffrel) + Text(u"\0junk", 5), true));
  Bytes odd = host::Utf16Bytes(Skip(kGildmere), false);
  odd.push_back(0);
  all.push_back(odd);
  odd.back() = 'x';
  all.push_back(odd);
  all.push_back(Padded(host::Utf16Bytes(Skip(kLumbrel), true), 260));
  all.push_back(Padded(host::Utf16Bytes(Skip(kLumbrel), true), 261));
  all.push_back(Padded(host::Utf16Bytes(name, true), 262));
  all.push_back(Padded(host::Utf16Bytes(Skip(kQuintel, false, 1), false), 259));
  all.push_back(Bytes{});
  return all;
}

const std::vector<Bytes>& Data() {
  static const std::vector<Bytes> data = MakeData();
  return data;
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
  const Text& key = Keys()[(slot >> 1) & 15];
  const Text& name = ValueNames()[slot >> 5];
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
  std::optional<Text> v = o.Read(Key(kOrbisk), Value(kOrbisk), k32BitView);
  if (!v) v = o.Read(Key(kOrbisk, true), Value(kOrbisk), k32BitView);
  return Differs(v, {Skip(kOrbisk), Skip(kOrbisk, true)});
}

bool Gildmere(Oracle& o) {
  const std::optional<Text> n = o.Read(Key(kGildmere), kNameValue, k32BitView);
  if (!n) return false;
  if (*n != Rule(kGildmere).requiredName) return true;
  const std::optional<Text> v =
      o.Read(Key(kGildmere), Value(kGildmere), k32BitView);
  return !v || *v != Skip(kGildmere);
}

// The gate rules, written out one by one: how each reads and compares.
bool ShouldLaunch(const Text& name, bool use64, Oracle& o) {
  const std::uint32_t edition = use64 ? kEdition64 : k32BitView;
  const int e = use64 ? 1 : 0;
  if (name == kLumbrel) {
    return Differs(o.Read(Key(kLumbrel), Value(kLumbrel), edition),
                   {Skip(kLumbrel)});
  }
  if (name == kOrbisk) return Orbisk(o);
  if (name == kQuintel) {
    return Differs(o.Read(Key(kQuintel, false, e), Value(kQuintel), edition),
                   {Skip(kQuintel, false, e)});
  }
  if (name == kSaffrel) {
    return Differs(o.Read(Key(kSaffrel), Value(kSaffrel), edition),
                   {Skip(kSaffrel)});
  }
  if (name == kGildmere) return Gildmere(o);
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
  return Names()[pick % Names().size()];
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
