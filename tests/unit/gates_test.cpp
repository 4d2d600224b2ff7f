// Tests of the component gates: every rule with its skip and launch cases
// and the registry reads that each decision makes. The cases write the
// table's keys, versions and names out again: they are its proof.

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "apply/gate_table.h"
#include "apply/gates.h"
#include "platform/platform.h"
#include "probe/edition.h"
#include "probe/registry_reader.h"
#include "tests/unit/gate_facts.h"
#include "tests/unit/host_test.h"
#include "tests/unit/registry_keys.h"

namespace {

using keys::kGildmere;
using keys::kLumbrel;
using keys::kOrbisk1;
using keys::kOrbisk2;
using keys::kQuintel4;
using keys::kQuintel6;
using keys::kSaffrel;

using host::View;

struct Value {
  View view;
  const char16_t* key;
  const char16_t* name;
  std::u16string text;
};

struct Read {
  const char16_t* key;
  const char16_t* value;
  std::uint32_t access;
};

struct RuleCase {
  const char* what;
  const char16_t* lowerName;
  int use64BitView;
  std::vector<Value> registry;
  bool launch;
  std::vector<Read> reads;
};

constexpr std::uint32_t k64 = kAccess64BitView;
constexpr std::uint32_t k32 = kAccess32BitView;

class GatesTest : public HostTest {
 protected:
  void Check(const RuleCase& c) {
    SCOPED_TRACE(c.what);
    host::Reset();
    for (const Value& v : c.registry) {
      host::SetRegistryString(v.view, v.key, v.name, v.text);
    }
    EXPECT_EQ(ShouldRunPatch(c.lowerName, c.use64BitView), c.launch);
    const std::vector<host::RegistryRead> reads = host::RegistryReads();
    ASSERT_EQ(reads.size(), c.reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
      EXPECT_EQ(reads[i].key, c.reads[i].key) << "read " << i;
      EXPECT_EQ(reads[i].value, c.reads[i].value) << "read " << i;
      EXPECT_EQ(reads[i].access, c.reads[i].access) << "read " << i;
    }
    // Asked for why, the gate decides the same, and its verdict holds the
    // reads it made, as the registry saw them.
    GateVerdict verdict;
    EXPECT_EQ(ShouldRunPatch(c.lowerName, c.use64BitView, &verdict), c.launch);
    ASSERT_EQ(verdict.readCount, static_cast<int>(reads.size()));
    for (int i = 0; i < verdict.readCount; ++i) {
      const RegistryReadRecord& r = verdict.reads[i];
      const host::RegistryRead& made = reads[i];
      EXPECT_EQ(r.query.key, made.key) << "read " << i;
      EXPECT_EQ(r.query.valueName, made.value) << "read " << i;
      EXPECT_EQ(r.query.access, made.access) << "read " << i;
      EXPECT_EQ(r.status, made.status) << "read " << i;
      const View view = made.access == k64 ? View::k64 : View::k32;
      std::u16string stored;
      for (const Value& v : c.registry) {
        if (v.view == view && made.key == v.key && made.value == v.name) {
          stored = v.text;
        }
      }
      EXPECT_EQ(std::u16string(r.text), stored) << "read " << i;
    }
  }
};

TEST_F(GatesTest, NamesWithoutARuleLaunchWithoutARead) {
  const std::vector<Value> everything = {
      {View::k64, kLumbrel, u"Version", u"21.0"},
      {View::k32, kOrbisk1, u"DisplayVersion", u"2.0.136"},
      {View::k32, kGildmere, u"DisplayName", u"Gildmere Volumes 1-2"}};
  const RuleCase kCases[] = {
      {"the main patch", u"corefix.exe", 1, everything, true, {}},
      {"the main patch, 32-bit edition",
       u"corefix.exe",
       0,
       everything,
       true,
       {}},
      {"an unknown name", u"setup.exe", 1, everything, true, {}},
      {"another extension", u"lumbrel_fix.msi", 1, everything, true, {}},
      {"an added digit", u"lumbrel_fix2.exe", 1, everything, true, {}},
      {"an added word", u"lumbrel_fix_old.exe", 1, everything, true, {}},
      {"not lowered: compared case-sensitively",
       u"Lumbrel_fix.exe",
       1,
       everything,
       true,
       {}},
      {"a trailing blank", u"lumbrel_fix.exe ", 1, everything, true, {}},
  };
  for (const RuleCase& c : kCases) Check(c);
}

TEST_F(GatesTest, VersionRulesSkipOnlyTheNamedVersion) {
  const RuleCase kCases[] = {
      {"content: 21.0 skips",
       u"lumbrel_fix.exe",
       1,
       {{View::k64, kLumbrel, u"Version", u"21.0"}},
       false,
       {{kLumbrel, u"Version", k64}}},
      {"content: 21.0 with a blank launches",
       u"lumbrel_fix.exe",
       1,
       {{View::k64, kLumbrel, u"Version", u"21.0 "}},
       true,
       {{kLumbrel, u"Version", k64}}},
      {"content: 21.00 launches",
       u"lumbrel_fix.exe",
       1,
       {{View::k64, kLumbrel, u"Version", u"21.00"}},
       true,
       {{kLumbrel, u"Version", k64}}},
      {"content: 021.0 launches",
       u"lumbrel_fix.exe",
       1,
       {{View::k64, kLumbrel, u"Version", u"021.0"}},
       true,
       {{kLumbrel, u"Version", k64}}},
      {"content: an empty text launches",
       u"lumbrel_fix.exe",
       1,
       {{View::k64, kLumbrel, u"Version", u""}},
       true,
       {{kLumbrel, u"Version", k64}}},
      {"content: absent skips",
       u"lumbrel_fix.exe",
       1,
       {},
       false,
       {{kLumbrel, u"Version", k64}}},
      {"content: only in the other view counts as absent",
       u"lumbrel_fix.exe",
       1,
       {{View::k32, kLumbrel, u"Version", u"20.0"}},
       false,
       {{kLumbrel, u"Version", k64}}},
      {"content, 32-bit edition: its own view",
       u"lumbrel_fix.exe",
       0,
       {{View::k32, kLumbrel, u"Version", u"20.0"}},
       true,
       {{kLumbrel, u"Version", k32}}},
      {"creative, 64-bit: 6.0 skips",
       u"quintelv1_fix.exe",
       1,
       {{View::k64, kQuintel6, u"Version", u"6.0"}},
       false,
       {{kQuintel6, u"Version", k64}}},
      {"creative, 64-bit: 5.9 launches",
       u"quintelv1_fix.exe",
       1,
       {{View::k64, kQuintel6, u"Version", u"5.9"}},
       true,
       {{kQuintel6, u"Version", k64}}},
      {"creative, 32-bit: 4.0.0 skips",
       u"quintelv1_fix.exe",
       0,
       {{View::k32, kQuintel4, u"Version", u"4.0.0"}},
       false,
       {{kQuintel4, u"Version", k32}}},
      {"creative, 32-bit: 6.0 launches",
       u"quintelv1_fix.exe",
       0,
       {{View::k32, kQuintel4, u"Version", u"6.0"}},
       true,
       {{kQuintel4, u"Version", k32}}},
      {"creative, 32-bit: the 64-bit key is not read",
       u"quintelv1_fix.exe",
       0,
       {{View::k32, kQuintel6, u"Version", u"3.0"}},
       false,
       {{kQuintel4, u"Version", k32}}},
      {"effects, 64-bit: 4.0.0 skips",
       u"saffrel_effects_fix.exe",
       1,
       {{View::k64, kSaffrel, u"Version", u"4.0.0"}},
       false,
       {{kSaffrel, u"Version", k64}}},
      {"effects, 32-bit: 4.0.0 skips",
       u"saffrel_effects_fix.exe",
       0,
       {{View::k32, kSaffrel, u"Version", u"4.0.0"}},
       false,
       {{kSaffrel, u"Version", k32}}},
      {"effects: 4.0 launches",
       u"saffrel_effects_fix.exe",
       0,
       {{View::k32, kSaffrel, u"Version", u"4.0"}},
       true,
       {{kSaffrel, u"Version", k32}}},
      {"effects: absent skips",
       u"saffrel_effects_fix.exe",
       1,
       {},
       false,
       {{kSaffrel, u"Version", k64}}},
  };
  for (const RuleCase& c : kCases) Check(c);
}

TEST_F(GatesTest, DiscAddOnReadsTheSecondKeyOnlyWithoutAValueInTheFirst) {
  const RuleCase kCases[] = {
      {"2.0.049 under the first key skips",
       u"orbisk_fix.exe",
       1,
       {{View::k32, kOrbisk1, u"DisplayVersion", u"2.0.049"}},
       false,
       {{kOrbisk1, u"DisplayVersion", k32}}},
      {"2.0.136 under the first key skips",
       u"orbisk_fix.exe",
       0,
       {{View::k32, kOrbisk1, u"DisplayVersion", u"2.0.136"}},
       false,
       {{kOrbisk1, u"DisplayVersion", k32}}},
      {"2.0.136 under the second key skips",
       u"orbisk_fix.exe",
       1,
       {{View::k32, kOrbisk2, u"DisplayVersion", u"2.0.136"}},
       false,
       {{kOrbisk1, u"DisplayVersion", k32},
        {kOrbisk2, u"DisplayVersion", k32}}},
      {"another text under the first key launches, whatever the second",
       u"orbisk_fix.exe",
       1,
       {{View::k32, kOrbisk1, u"DisplayVersion", u"2.0.100"},
        {View::k32, kOrbisk2, u"DisplayVersion", u"2.0.136"}},
       true,
       {{kOrbisk1, u"DisplayVersion", k32}}},
      {"another text under the second key launches",
       u"orbisk_fix.exe",
       1,
       {{View::k32, kOrbisk2, u"DisplayVersion", u"2.0.13"}},
       true,
       {{kOrbisk1, u"DisplayVersion", k32},
        {kOrbisk2, u"DisplayVersion", k32}}},
      {"no value under either key skips",
       u"orbisk_fix.exe",
       1,
       {},
       false,
       {{kOrbisk1, u"DisplayVersion", k32},
        {kOrbisk2, u"DisplayVersion", k32}}},
      {"never the 64-bit view",
       u"orbisk_fix.exe",
       1,
       {{View::k64, kOrbisk1, u"DisplayVersion", u"1.0"}},
       false,
       {{kOrbisk1, u"DisplayVersion", k32},
        {kOrbisk2, u"DisplayVersion", k32}}},
  };
  for (const RuleCase& c : kCases) Check(c);
}

TEST_F(GatesTest, PremiumBundleChecksTheNameThenTheVersion) {
  const Value name{View::k32, kGildmere, u"DisplayName",
                   u"Gildmere Volumes 1-2"};
  const Read readName{kGildmere, u"DisplayName", k32};
  const Read readVersion{kGildmere, u"DisplayVersion", k32};
  const RuleCase kCases[] = {
      {"no name skips",
       u"gildmere_fix.exe",
       1,
       {{View::k32, kGildmere, u"DisplayVersion", u"4.0"}},
       false,
       {readName}},
      {"another name launches without the version",
       u"gildmere_fix.exe",
       1,
       {{View::k32, kGildmere, u"DisplayName", u"Gildmere Volumes 1-3"},
        {View::k32, kGildmere, u"DisplayVersion", u"5.0"}},
       true,
       {readName}},
      {"an empty name launches",
       u"gildmere_fix.exe",
       0,
       {{View::k32, kGildmere, u"DisplayName", u""}},
       true,
       {readName}},
      {"the name and no version launches",
       u"gildmere_fix.exe",
       1,
       {name},
       true,
       {readName, readVersion}},
      {"the name and 5.0 skips",
       u"gildmere_fix.exe",
       1,
       {name, {View::k32, kGildmere, u"DisplayVersion", u"5.0"}},
       false,
       {readName, readVersion}},
      {"the name and 5.0.1 launches",
       u"gildmere_fix.exe",
       0,
       {name, {View::k32, kGildmere, u"DisplayVersion", u"5.0.1"}},
       true,
       {readName, readVersion}},
      {"the name in the 64-bit view only skips",
       u"gildmere_fix.exe",
       1,
       {{View::k64, kGildmere, u"DisplayName", u"Gildmere Volumes 1-2"}},
       false,
       {readName}},
  };
  for (const RuleCase& c : kCases) Check(c);
}

TEST_F(GatesTest, EveryCallReadsTheRegistryAfresh) {
  host::SetRegistryString(View::k64, kLumbrel, u"Version", u"20.0");
  EXPECT_TRUE(ShouldRunPatch(u"lumbrel_fix.exe", 1));
  host::SetRegistryString(View::k64, kLumbrel, u"Version",
                          facts::SkipVersion(u"lumbrel_fix.exe"));
  EXPECT_FALSE(ShouldRunPatch(u"lumbrel_fix.exe", 1));
  EXPECT_EQ(host::RegistryReads().size(), 2u);
}

// Which case decided, as the verdict tells it to a tool that explains it:
// one decision of each kind.
TEST_F(GatesTest, TheVerdictSaysWhichCaseDecided) {
  const Value name{View::k32, kGildmere, u"DisplayName",
                   facts::RequiredName(u"gildmere_fix.exe")};
  struct Case {
    const char16_t* lowerName;
    std::vector<Value> registry;
    ::GateCase decidedBy;
    bool launch;
  } const kCases[] = {
      {u"setup.exe", {}, GateCase::kNoRule, true},
      {u"corefix.exe", {}, GateCase::kNoRead, true},
      {u"gildmere_fix.exe", {}, GateCase::kNameAbsent, false},
      {u"gildmere_fix.exe",
       {{View::k32, kGildmere, u"DisplayName", u"Other"}},
       GateCase::kNameDiffers,
       true},
      {u"gildmere_fix.exe", {name}, GateCase::kVersionAbsent, true},
      {u"lumbrel_fix.exe", {}, GateCase::kVersionAbsent, false},
      {u"orbisk_fix.exe",
       {{View::k32, kOrbisk2, u"DisplayVersion",
         facts::SkipVersion(u"orbisk_fix.exe")}},
       GateCase::kVersionMatches,
       false},
      {u"lumbrel_fix.exe",
       {{View::k64, kLumbrel, u"Version", u"20.0"}},
       GateCase::kVersionDiffers,
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.lowerName));
    host::Reset();
    for (const Value& v : c.registry) {
      host::SetRegistryString(v.view, v.key, v.name, v.text);
    }
    GateVerdict verdict;
    EXPECT_EQ(ShouldRunPatch(c.lowerName, 1, &verdict), c.launch);
    EXPECT_EQ(verdict.decidedBy, c.decidedBy);
    const GateRule* rule = FindGateRule(c.lowerName);
    EXPECT_EQ(verdict.rule, rule != nullptr ? rule->name : nullptr);
  }
}

// What a tool takes from the registry to answer as the launcher would is
// the set that the table lists: held here to the reads that the gates
// really make, over an empty registry and over one where every required
// name matches, so that the reads behind it are made too.
TEST_F(GatesTest, TheTableListsEveryReadTheGatesMake) {
  using Key = std::tuple<std::u16string, std::u16string, std::uint32_t>;
  std::set<Key> listed, made;
  for (const RegistryQuery& q : GateQueries()) {
    listed.insert({q.key, q.valueName, q.access});
  }
  for (bool namesMatch : {false, true}) {
    for (int edition : {0, 1}) {
      host::Reset();
      for (std::size_t i = 0; namesMatch && i < kGateRuleCount; ++i) {
        const GateRule& rule = kGateRules[i];
        if (rule.requiredName == nullptr) continue;
        host::SetRegistryString(View::k32, rule.keys.first.In(edition),
                                kNameValue, rule.requiredName);
      }
      for (std::size_t i = 0; i < kGateRuleCount; ++i) {
        ShouldRunPatch(kGateRules[i].name, edition);
      }
      for (const host::RegistryRead& r : host::RegistryReads()) {
        made.insert({r.key, r.value, r.access});
      }
    }
  }
  EXPECT_EQ(made, listed);
}

}  // namespace
