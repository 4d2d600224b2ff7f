// Tests of the component gates: every rule with its skip and launch cases
// and the registry reads that each decision makes. The cases write the
// table's keys, versions and names out again: they are its proof, and a
// row without its cases here fails by its name (as one without its runs in
// tests/e2e/gates.sh does in gate_scripts_test.cpp).

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "apply/gate_table.h"
#include "apply/gates.h"
#include "platform/platform.h"
#include "platform/text.h"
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

// Names that no rule holds, and the main patch, whose rule reads nothing.
const std::vector<Value> kEverything = {
    {View::k64, kLumbrel, u"Version", u"21.0"},
    {View::k32, kOrbisk1, u"DisplayVersion", u"2.0.136"},
    {View::k32, kGildmere, u"DisplayName", u"Gildmere Volumes 1-2"}};
const RuleCase kUnreadCases[] = {
    {"the main patch", u"corefix.exe", 1, kEverything, true, {}},
    {"the main patch, 32-bit edition",
     u"corefix.exe",
     0,
     kEverything,
     true,
     {}},
    {"an unknown name", u"setup.exe", 1, kEverything, true, {}},
    {"another extension", u"lumbrel_fix.msi", 1, kEverything, true, {}},
    {"an added digit", u"lumbrel_fix2.exe", 1, kEverything, true, {}},
    {"an added word", u"lumbrel_fix_old.exe", 1, kEverything, true, {}},
    {"not lowered: compared case-sensitively",
     u"Lumbrel_fix.exe",
     1,
     kEverything,
     true,
     {}},
    {"a trailing blank", u"lumbrel_fix.exe ", 1, kEverything, true, {}},
};

TEST_F(GatesTest, NamesWithoutARuleLaunchWithoutARead) {
  for (const RuleCase& c : kUnreadCases) Check(c);
}

// The rules of one key and one version in each edition.
const RuleCase kVersionCases[] = {
    {"lumbrel_fix.exe: 21.0 skips",
     u"lumbrel_fix.exe",
     1,
     {{View::k64, kLumbrel, u"Version", u"21.0"}},
     false,
     {{kLumbrel, u"Version", k64}}},
    {"lumbrel_fix.exe: 21.0 with a blank launches",
     u"lumbrel_fix.exe",
     1,
     {{View::k64, kLumbrel, u"Version", u"21.0 "}},
     true,
     {{kLumbrel, u"Version", k64}}},
    {"lumbrel_fix.exe: 21.00 launches",
     u"lumbrel_fix.exe",
     1,
     {{View::k64, kLumbrel, u"Version", u"21.00"}},
     true,
     {{kLumbrel, u"Version", k64}}},
    {"lumbrel_fix.exe: 021.0 launches",
     u"lumbrel_fix.exe",
     1,
     {{View::k64, kLumbrel, u"Version", u"021.0"}},
     true,
     {{kLumbrel, u"Version", k64}}},
    {"lumbrel_fix.exe: an empty text launches",
     u"lumbrel_fix.exe",
     1,
     {{View::k64, kLumbrel, u"Version", u""}},
     true,
     {{kLumbrel, u"Version", k64}}},
    {"lumbrel_fix.exe: absent skips",
     u"lumbrel_fix.exe",
     1,
     {},
     false,
     {{kLumbrel, u"Version", k64}}},
    {"lumbrel_fix.exe: only in the other view counts as absent",
     u"lumbrel_fix.exe",
     1,
     {{View::k32, kLumbrel, u"Version", u"20.0"}},
     false,
     {{kLumbrel, u"Version", k64}}},
    {"lumbrel_fix.exe, 32-bit edition: its own view",
     u"lumbrel_fix.exe",
     0,
     {{View::k32, kLumbrel, u"Version", u"20.0"}},
     true,
     {{kLumbrel, u"Version", k32}}},
    {"quintelv1_fix.exe, 64-bit: 6.0 skips",
     u"quintelv1_fix.exe",
     1,
     {{View::k64, kQuintel6, u"Version", u"6.0"}},
     false,
     {{kQuintel6, u"Version", k64}}},
    {"quintelv1_fix.exe, 64-bit: 5.9 launches",
     u"quintelv1_fix.exe",
     1,
     {{View::k64, kQuintel6, u"Version", u"5.9"}},
     true,
     {{kQuintel6, u"Version", k64}}},
    {"quintelv1_fix.exe, 32-bit: 4.0.0 skips",
     u"quintelv1_fix.exe",
     0,
     {{View::k32, kQuintel4, u"Version", u"4.0.0"}},
     false,
     {{kQuintel4, u"Version", k32}}},
    {"quintelv1_fix.exe, 32-bit: 6.0 launches",
     u"quintelv1_fix.exe",
     0,
     {{View::k32, kQuintel4, u"Version", u"6.0"}},
     true,
     {{kQuintel4, u"Version", k32}}},
    {"quintelv1_fix.exe, 32-bit: the 64-bit key is not read",
     u"quintelv1_fix.exe",
     0,
     {{View::k32, kQuintel6, u"Version", u"3.0"}},
     false,
     {{kQuintel4, u"Version", k32}}},
    {"saffrel_effects_fix.exe, 64-bit: 4.0.0 skips",
     u"saffrel_effects_fix.exe",
     1,
     {{View::k64, kSaffrel, u"Version", u"4.0.0"}},
     false,
     {{kSaffrel, u"Version", k64}}},
    {"saffrel_effects_fix.exe, 32-bit: 4.0.0 skips",
     u"saffrel_effects_fix.exe",
     0,
     {{View::k32, kSaffrel, u"Version", u"4.0.0"}},
     false,
     {{kSaffrel, u"Version", k32}}},
    {"saffrel_effects_fix.exe: 4.0 launches",
     u"saffrel_effects_fix.exe",
     0,
     {{View::k32, kSaffrel, u"Version", u"4.0"}},
     true,
     {{kSaffrel, u"Version", k32}}},
    {"saffrel_effects_fix.exe: absent skips",
     u"saffrel_effects_fix.exe",
     1,
     {},
     false,
     {{kSaffrel, u"Version", k64}}},
};

TEST_F(GatesTest, VersionRulesSkipOnlyTheNamedVersion) {
  for (const RuleCase& c : kVersionCases) Check(c);
}

// orbisk_fix.exe: two keys, the second read only without a value in the
// first, and two versions.
const RuleCase kOrbiskCases[] = {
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
     {{kOrbisk1, u"DisplayVersion", k32}, {kOrbisk2, u"DisplayVersion", k32}}},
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
     {{kOrbisk1, u"DisplayVersion", k32}, {kOrbisk2, u"DisplayVersion", k32}}},
    {"no value under either key skips",
     u"orbisk_fix.exe",
     1,
     {},
     false,
     {{kOrbisk1, u"DisplayVersion", k32}, {kOrbisk2, u"DisplayVersion", k32}}},
    {"never the 64-bit view",
     u"orbisk_fix.exe",
     1,
     {{View::k64, kOrbisk1, u"DisplayVersion", u"1.0"}},
     false,
     {{kOrbisk1, u"DisplayVersion", k32}, {kOrbisk2, u"DisplayVersion", k32}}},
};

TEST_F(GatesTest, OrbiskReadsTheSecondKeyOnlyWithoutAValueInTheFirst) {
  for (const RuleCase& c : kOrbiskCases) Check(c);
}

// gildmere_fix.exe: the display name first, then the version.
const Value kGildmereName{View::k32, kGildmere, u"DisplayName",
                          u"Gildmere Volumes 1-2"};
const Read kReadName{kGildmere, u"DisplayName", k32};
const Read kReadVersion{kGildmere, u"DisplayVersion", k32};
const RuleCase kGildmereCases[] = {
    {"no name skips",
     u"gildmere_fix.exe",
     1,
     {{View::k32, kGildmere, u"DisplayVersion", u"4.0"}},
     false,
     {kReadName}},
    {"another name launches without the version",
     u"gildmere_fix.exe",
     1,
     {{View::k32, kGildmere, u"DisplayName", u"Gildmere Volumes 1-3"},
      {View::k32, kGildmere, u"DisplayVersion", u"5.0"}},
     true,
     {kReadName}},
    {"an empty name launches",
     u"gildmere_fix.exe",
     0,
     {{View::k32, kGildmere, u"DisplayName", u""}},
     true,
     {kReadName}},
    {"the name and no version launches",
     u"gildmere_fix.exe",
     1,
     {kGildmereName},
     true,
     {kReadName, kReadVersion}},
    {"the name and 5.0 skips",
     u"gildmere_fix.exe",
     1,
     {kGildmereName, {View::k32, kGildmere, u"DisplayVersion", u"5.0"}},
     false,
     {kReadName, kReadVersion}},
    {"the name and 5.0.1 launches",
     u"gildmere_fix.exe",
     0,
     {kGildmereName, {View::k32, kGildmere, u"DisplayVersion", u"5.0.1"}},
     true,
     {kReadName, kReadVersion}},
    {"the name in the 64-bit view only skips",
     u"gildmere_fix.exe",
     1,
     {{View::k64, kGildmere, u"DisplayName", u"Gildmere Volumes 1-2"}},
     false,
     {kReadName}},
};

TEST_F(GatesTest, GildmereChecksTheNameThenTheVersion) {
  for (const RuleCase& c : kGildmereCases) Check(c);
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

// Every case of the tables above, for the tests of each row's proof.
template <std::size_t N>
void AddCases(std::vector<const RuleCase*>* all, const RuleCase (&table)[N]) {
  for (const RuleCase& c : table) all->push_back(&c);
}
std::vector<const RuleCase*> AllCases() {
  std::vector<const RuleCase*> all;
  AddCases(&all, kUnreadCases);
  AddCases(&all, kVersionCases);
  AddCases(&all, kOrbiskCases);
  AddCases(&all, kGildmereCases);
  return all;
}

// " in the 64-bit edition", or nothing for either edition (-1).
std::string InEditionText(int edition) {
  if (edition == -1) return "";
  return edition != 0 ? " in the 64-bit edition" : " in the 32-bit edition";
}

// The editions in which a text of a row must be proven: the one where it
// differs by edition, either one where it does not.
std::vector<std::pair<int, const char16_t*>> EditionsOf(const PerEdition& p) {
  if (p.x86 != nullptr && p.x64 != nullptr && text::Equal(p.x86, p.x64)) {
    return {{-1, p.x64}};
  }
  std::vector<std::pair<int, const char16_t*>> each;
  if (p.x86 != nullptr) each.push_back({0, p.x86});
  if (p.x64 != nullptr) each.push_back({1, p.x64});
  return each;
}

bool InEdition(const RuleCase& c, int edition) {
  return edition == -1 || c.use64BitView == edition;
}

bool IsKeyOf(const GateRule& rule, const char16_t* key, int use64BitView) {
  for (const PerEdition* k : {&rule.keys.first, &rule.keys.second}) {
    const char16_t* text = k->In(use64BitView);
    if (text != nullptr && text::Equal(text, key)) return true;
  }
  return false;
}

// Whether the case's registry holds name under one of the rule's keys, with
// text when it is given.
bool Holds(const GateRule& rule, const RuleCase& c, const char16_t* name,
           const char16_t* text = nullptr) {
  for (const Value& v : c.registry) {
    if (IsKeyOf(rule, v.key, c.use64BitView) && text::Equal(v.name, name) &&
        (text == nullptr || v.text == text)) {
      return true;
    }
  }
  return false;
}

bool ReadsValue(const RuleCase& c, const char16_t* key, const char16_t* name) {
  for (const Read& r : c.reads) {
    if (text::Equal(r.key, key) && text::Equal(r.value, name)) return true;
  }
  return false;
}

// What the cases written out above lack to prove the row: for a row that
// reads, a case in each edition, one that launches and one that skips,
// each key read, each version skipped, a version looked for and not found,
// and for a required name, the name found and another or none. Each as a
// case to add.
std::vector<std::string> MissingProof(const GateRule& rule) {
  std::vector<const RuleCase*> mine;
  for (const RuleCase* c : AllCases()) {
    if (text::Equal(c->lowerName, rule.name)) mine.push_back(c);
  }
  std::vector<std::string> missing;
  auto need = [&](const std::string& what, auto&& proves) {
    for (const RuleCase* c : mine) {
      if (proves(*c)) return;
    }
    missing.push_back(what);
  };
  need("a case", [](const RuleCase&) { return true; });
  if (rule.view == GateView::kNone) return missing;
  for (int e : {0, 1}) {
    need("a case" + InEditionText(e),
         [&](const RuleCase& c) { return c.use64BitView == e; });
  }
  need("a case that launches", [](const RuleCase& c) { return c.launch; });
  need("a case that skips", [](const RuleCase& c) { return !c.launch; });
  for (const PerEdition* key : {&rule.keys.first, &rule.keys.second}) {
    for (const auto& [e, k] : EditionsOf(*key)) {
      need("a case that reads " + Show(k) + " " + Show(rule.valueName) +
               InEditionText(e),
           [&, e = e, k = k](const RuleCase& c) {
             return InEdition(c, e) && ReadsValue(c, k, rule.valueName);
           });
    }
  }
  for (const PerEdition* skip :
       {&rule.skipVersions.first, &rule.skipVersions.second}) {
    for (const auto& [e, v] : EditionsOf(*skip)) {
      need("a case that skips on version " + Show(v) + InEditionText(e),
           [&, e = e, v = v](const RuleCase& c) {
             return InEdition(c, e) && !c.launch &&
                    Holds(rule, c, rule.valueName, v);
           });
    }
  }
  need("a case that looks for the version and finds none",
       [&](const RuleCase& c) {
         return ReadsValue(c, rule.keys.first.In(c.use64BitView),
                           rule.valueName) &&
                !Holds(rule, c, rule.valueName);
       });
  if (rule.requiredName != nullptr) {
    need("a case that finds the name " + Show(rule.requiredName),
         [&](const RuleCase& c) {
           return Holds(rule, c, kNameValue, rule.requiredName);
         });
    need("a case that finds another name or none", [&](const RuleCase& c) {
      return !Holds(rule, c, kNameValue, rule.requiredName);
    });
  }
  return missing;
}

// The cases above are the table's proof: a row added or changed without
// them fails here, by the row's name, with the cases that it lacks.
TEST_F(GatesTest, EveryRuleHasItsCasesHere) {
  for (std::size_t i = 0; i < kGateRuleCount; ++i) {
    const GateRule& rule = kGateRules[i];
    const std::vector<std::string> missing = MissingProof(rule);
    if (missing.empty()) continue;
    std::string list;
    for (const std::string& what : missing) list += "\n  " + what;
    ADD_FAILURE() << Show(rule.name) << " has "
                  << (missing[0] == "a case" ? "no cases" : "too few cases")
                  << " in tests/unit/gates_test.cpp: add to its tables" << list;
  }
}

}  // namespace
