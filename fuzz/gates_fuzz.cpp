// Fuzzes ShouldRunPatch against an oracle written from the gate rules, over
// random registry records in both views, and checks each read's view. The
// oracle says how each rule reads and compares; what it compares with, and
// where it reads, come from the table, and so do the keys, value names,
// data and patch names that the records pick from: a row added to the table
// is fuzzed from its first run, once its oracle is written here.
// Input: a flags byte (bit 0: use64BitView, bit 1: 32-bit Windows), a name
// byte (an index into Names(); 0xFF: a fuzz_support.h text follows), then
// records of four bytes (see Apply).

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
using fuzz::Lower;
using fuzz::Upper;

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

Text Cut(const Text& s, std::size_t units) {
  return s.substr(0, s.size() - std::min(units, s.size()));
}

template <typename T>
void AddOnce(std::vector<T>* list, const T& item) {
  if (std::find(list->begin(), list->end(), item) == list->end()) {
    list->push_back(item);
  }
}

// Each text that the rows hold in the field that texts picks, in either
// edition, once.
template <typename Texts>
std::vector<Text> FromTable(Texts texts) {
  std::vector<Text> all;
  for (std::size_t i = 0; i < kGateRuleCount; ++i) {
    for (const PerEdition* choice : texts(kGateRules[i])) {
      for (int edition : {0, 1}) {
        const char16_t* t = choice->In(edition);
        if (t != nullptr) AddOnce(&all, Text(t));
      }
    }
  }
  return all;
}

// The texts, then the look-alikes that variants makes of each, once each.
template <typename Variants>
std::vector<Text> WithLookAlikes(const std::vector<Text>& texts,
                                 Variants variants) {
  std::vector<Text> all = texts;
  for (const Text& t : texts) {
    for (const Text& v : variants(t)) AddOnce(&all, v);
  }
  return all;
}

// The keys that the rows read, each also in other letter case (the same key
// to the registry), and look-alikes that are other keys: a unit longer or
// shorter, with a blank, below or above it.
const std::vector<Text>& Keys() {
  static const std::vector<Text> keys = WithLookAlikes(
      FromTable([](const GateRule& r) {
        return std::vector<const PerEdition*>{&r.keys.first, &r.keys.second};
      }),
      [](const Text& k) {
        return std::vector<Text>{Lower(k),
                                 Upper(k),
                                 k + u"0",
                                 Cut(k, 1),
                                 k + u" ",
                                 k + u"\\Sub",
                                 k.substr(0, k.rfind(u'\\'))};
      });
  return keys;
}

// The value names that the rows read, in other letter case, and look-alikes.
const std::vector<Text>& ValueNames() {
  static const std::vector<Text> names = [] {
    std::vector<Text> table;
    for (std::size_t i = 0; i < kGateRuleCount; ++i) {
      const GateRule& r = kGateRules[i];
      if (r.valueName != nullptr) AddOnce(&table, Text(r.valueName));
      if (r.requiredName != nullptr) AddOnce(&table, Text(kNameValue));
    }
    return WithLookAlikes(table, [](const Text& n) {
      return std::vector<Text>{Lower(n), Upper(n), n + u" ", Cut(n, 1)};
    });
  }();
  return names;
}

// The rule names, variants of them that no rule holds, and other names.
const std::vector<Text>& Names() {
  static const std::vector<Text> names = [] {
    std::vector<Text> table;
    for (std::size_t i = 0; i < kGateRuleCount; ++i) {
      AddOnce(&table, Text(kGateRules[i].name));
    }
    std::vector<Text> all = WithLookAlikes(table, [](const Text& name) {
      Text capital = name;
      capital[0] = Upper(capital[0]);
      return std::vector<Text>{capital,      Upper(name),  name + u" ",
                               Cut(name, 1), Cut(name, 4), name + u".exe",
                               u"x" + name};
    });
    AddOnce(&all, Text());
    AddOnce(&all, Text(u"runtime_update.exe"));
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
  std::vector<Text> texts = FromTable([](const GateRule& r) {
    return std::vector<const PerEdition*>{&r.skipVersions.first,
                                          &r.skipVersions.second};
  });
  for (std::size_t i = 0; i < kGateRuleCount; ++i) {
    const char16_t* name = kGateRules[i].requiredName;
    if (name != nullptr) AddOnce(&texts, Text(name));
  }
  std::vector<Bytes> all;
  auto add = [&all](const Bytes& b) { AddOnce(&all, b); };
  for (const Text& t : texts) {
    Text next = t;
    next.back() = static_cast<char16_t>(next.back() + 1);
    for (const Text& v :
         {t, Lower(t), Upper(t), t + u" ", Cut(t, 1), t + u"0", next}) {
      add(host::Utf16Bytes(v, true));
    }
    add(host::Utf16Bytes(t, false));
    add(host::Utf16Bytes(t + Text(u"\0junk", 5), true));
    Bytes odd = host::Utf16Bytes(t, false);
    odd.push_back(0);
    add(odd);
    odd.back() = 'x';
    add(odd);
    add(Padded(host::Utf16Bytes(t, false), 259));
    for (std::size_t size : {260, 261, 262}) {
      add(Padded(host::Utf16Bytes(t, true), size));
    }
  }
  add(host::Utf16Bytes(Text(), true));
  add(Bytes{});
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
    values_[{Store(in32), Lower(key), Lower(name)}] = data;
  }
  void Deny(bool in32, const Text& key) {
    denied_.insert({Store(in32), Lower(key)});
  }

  // The text of a readable value (up to its first zero unit), nullopt when
  // the value is absent: no key, no value, denied, or over 260 bytes.
  std::optional<Text> Read(const Text& key, const Text& name,
                           std::uint32_t access) const {
    const int store = Store((access & 0x100) == 0);
    if (denied_.count({store, Lower(key)})) return std::nullopt;
    auto it = values_.find({store, Lower(key), Lower(name)});
    if (it == values_.end() || it->second.size() > 260) return std::nullopt;
    return fuzz::UnitsUpToZero(it->second);
  }

 private:
  int Store(bool in32) const { return windows64_ && in32 ? 1 : 0; }

  bool windows64_;
  std::map<std::tuple<int, Text, Text>, Bytes> values_;
  std::set<std::pair<int, Text>> denied_;
};

// A record: a flags byte (bit 0: the 32-bit view, bit 1: deny the key
// instead, bit 2: REG_BINARY, else REG_SZ), then a byte each for the key,
// the value name and the data, taken modulo the size of their list so that
// every entry is reached however the table grows (up to 256, which the
// start checks).
void Apply(fuzz::Reader& input, Model& model) {
  const std::uint8_t flags = input.Byte();
  const bool in32 = (flags & 1) != 0;
  const host::View view = in32 ? host::View::k32 : host::View::k64;
  const Text& key = Keys()[input.Byte() % Keys().size()];
  const Text& name = ValueNames()[input.Byte() % ValueNames().size()];
  const Bytes& value = Data()[input.Byte() % Data().size()];
  if ((flags & 2) != 0) {
    host::DenyRegistryKey(view, key);
    model.Deny(in32, key);
    return;
  }
  const std::uint32_t type = (flags & 4) != 0 ? host::kRegBinary : host::kRegSz;
  host::SetRegistryValue(view, key, name, type, value);
  model.Set(in32, key, name, value);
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

// The gate rules, written out one by one: how each reads and compares.
constexpr char16_t kLumbrel[] = u"lumbrel_fix.exe";
constexpr char16_t kOrbisk[] = u"orbisk_fix.exe";
constexpr char16_t kQuintel[] = u"quintelv1_fix.exe";
constexpr char16_t kSaffrel[] = u"saffrel_effects_fix.exe";
constexpr char16_t kGildmere[] = u"gildmere_fix.exe";

bool MainPatch(Oracle&, int) { return true; }

// One key of the edition's view and one version in each edition.
bool OneVersion(Oracle& o, const char16_t* rule, int e) {
  const std::uint32_t view = e != 0 ? kEdition64 : k32BitView;
  return Differs(o.Read(Key(rule, false, e), Value(rule), view),
                 {Skip(rule, false, e)});
}
bool Lumbrel(Oracle& o, int e) { return OneVersion(o, kLumbrel, e); }
bool Quintel(Oracle& o, int e) { return OneVersion(o, kQuintel, e); }
bool Saffrel(Oracle& o, int e) { return OneVersion(o, kSaffrel, e); }

bool Orbisk(Oracle& o, int) {
  std::optional<Text> v = o.Read(Key(kOrbisk), Value(kOrbisk), k32BitView);
  if (!v) v = o.Read(Key(kOrbisk, true), Value(kOrbisk), k32BitView);
  return Differs(v, {Skip(kOrbisk), Skip(kOrbisk, true)});
}

bool Gildmere(Oracle& o, int) {
  const std::optional<Text> n = o.Read(Key(kGildmere), kNameValue, k32BitView);
  if (!n) return false;
  if (*n != Rule(kGildmere).requiredName) return true;
  const std::optional<Text> v =
      o.Read(Key(kGildmere), Value(kGildmere), k32BitView);
  return !v || *v != Skip(kGildmere);
}

struct RuleOracle {
  const char16_t* name;
  bool (*launches)(Oracle& o, int use64BitView);
};
const RuleOracle kOracles[] = {
    {u"corefix.exe", MainPatch}, {kLumbrel, Lumbrel}, {kOrbisk, Orbisk},
    {kQuintel, Quintel},         {kSaffrel, Saffrel}, {kGildmere, Gildmere},
};

// A name that no oracle holds has no rule, and launches without a read.
bool ShouldLaunch(const Text& name, bool use64, Oracle& o) {
  for (const RuleOracle& r : kOracles) {
    if (name == r.name) return r.launches(o, use64 ? 1 : 0);
  }
  return true;
}

// Every row of the table has its oracle here and every oracle its row, and
// one byte reaches every entry of the lists that records pick from.
void CheckReach() {
  for (std::size_t i = 0; i < kGateRuleCount; ++i) {
    const Text name = kGateRules[i].name;
    bool found = false;
    for (const RuleOracle& r : kOracles) found = found || name == r.name;
    if (!found) {
      fuzz::Fail(
          "every row of the gate table has an oracle: " + host::ToUtf8(name) +
              " has none: write how it reads in kOracles here",
          __FILE__, __LINE__);
    }
  }
  for (const RuleOracle& r : kOracles) {
    if (FindGateRule(r.name) == nullptr) {
      fuzz::Fail("every oracle has its row in the gate table: " +
                     host::ToUtf8(r.name) + " has none: drop its oracle here",
                 __FILE__, __LINE__);
    }
  }
  FUZZ_CHECK(Keys().size() <= 256 && ValueNames().size() <= 256 &&
             Data().size() <= 256 && Names().size() <= 255);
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CheckReach();
  return 0;
}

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
