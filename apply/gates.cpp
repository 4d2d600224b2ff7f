// The component gates: one constant table of rules, and the one reading of
// a rule that every row shares.

#include "apply/gates.h"

#include "collect/patch_list.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "probe/registry_reader.h"

namespace {

enum class View { kNone, kEdition, k32Bit };

// The value that a rule with a required name reads first.
constexpr char16_t kNameValue[] = u"DisplayName";
enum class WhenAbsent { kSkip, kLaunch };

// A text that may differ between the editions, one field each.
struct PerEdition {
  const char16_t* x86;  // the 32-bit edition (use64BitView 0)
  const char16_t* x64;  // the 64-bit edition (use64BitView 1)
  const char16_t* In(int use64BitView) const {
    return use64BitView != 0 ? x64 : x86;
  }
};
// Up to two texts, tried in order; unused places are null.
struct TwoTexts {
  PerEdition first, second;
};

struct GateRule {
  const char16_t* name;  // compared whole, case-sensitively, with lowerName
  View view;             // kNone: launched without a read
  TwoTexts keys;  // the second key is read only when the first has no value
  const char16_t* valueName;
  TwoTexts skipVersions;         // a version equal to one of them: skip
  WhenAbsent versionAbsent;      // when no key holds the version value
  const char16_t* requiredName;  // read first as "DisplayName"; null: none
};

constexpr PerEdition Both(const char16_t* text) { return {text, text}; }
constexpr PerEdition Editions(const char16_t* x86, const char16_t* x64) {
  return {x86, x64};
}
constexpr PerEdition kNoText = {nullptr, nullptr};

const GateRule kGateRules[] = {
    {kMainPatchName,
     View::kNone,
     {},
     nullptr,
     {},
     WhenAbsent::kLaunch,
     nullptr},
    {u"lumbrel_fix.exe",
     View::kEdition,
     {Both(u"SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\v21.0"), kNoText},
     u"Version",
     {Both(u"21.0"), kNoText},
     WhenAbsent::kSkip,
     nullptr},
    {u"orbisk_fix.exe",
     View::k32Bit,
     {Both(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{"
           u"6A3E0F91-2B7D-4C58-9E14-D07B35A1C6E2}"),
      Both(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{"
           u"B14C7A02-95E3-4F6B-A8D0-3E9F62C1754B}")},
     u"DisplayVersion",
     {Both(u"2.0.136"), Both(u"2.0.049")},
     WhenAbsent::kSkip,
     nullptr},
    {u"quintelv1_fix.exe",
     View::kEdition,
     {Editions(u"SOFTWARE\\Veltrane\\KesmarVersions\\QuintelV1\\v4.0.0",
               u"SOFTWARE\\Veltrane\\KesmarVersions\\QuintelV1\\v6.0"),
      kNoText},
     u"Version",
     {Editions(u"4.0.0", u"6.0"), kNoText},
     WhenAbsent::kSkip,
     nullptr},
    {u"saffrel_effects_fix.exe",
     View::kEdition,
     {Both(u"SOFTWARE\\Veltrane\\KesmarVersions\\Saffrel Effects\\v4.0.0"),
      kNoText},
     u"Version",
     {Both(u"4.0.0"), kNoText},
     WhenAbsent::kSkip,
     nullptr},
    {u"gildmere_fix.exe",
     View::k32Bit,
     {Both(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{"
           u"39D0E6B4-7C21-4A9F-B563-8F2A0D4E91C7}"),
      kNoText},
     u"DisplayVersion",
     {Both(u"5.0"), kNoText},
     WhenAbsent::kLaunch,
     u"Gildmere Volumes 1-2"},
};

const GateRule* FindRule(const char16_t* lowerName) {
  for (const GateRule& rule : kGateRules) {
    if (text::Equal(lowerName, rule.name)) return &rule;
  }
  return nullptr;
}

bool Read(const char16_t* key, const char16_t* valueName, char16_t* value,
          std::uint32_t access, int use64BitView) {
  return ReadRegistryString(key, valueName, value, access, use64BitView) != -1;
}

std::uint32_t AccessOf(const GateRule& rule, int use64BitView) {
  return rule.view == View::kEdition && use64BitView != 0 ? kAccess64BitView
                                                          : kAccess32BitView;
}

bool IsOneOf(const char16_t* value, const TwoTexts& texts, int edition) {
  for (const PerEdition* choice : {&texts.first, &texts.second}) {
    const char16_t* t = choice->In(edition);
    if (t != nullptr && text::Equal(value, t)) return true;
  }
  return false;
}

}  // namespace

bool ShouldRunPatch(const char16_t* lowerName, int use64BitView) {
  const GateRule* rule = FindRule(lowerName);
  if (rule == nullptr || rule->view == View::kNone) return true;
  const int edition = use64BitView != 0 ? 1 : 0;
  const std::uint32_t access = AccessOf(*rule, edition);
  char16_t value[platform::kMaxPath] = {};
  if (rule->requiredName != nullptr) {
    const char16_t* key = rule->keys.first.In(edition);
    if (!Read(key, kNameValue, value, access, use64BitView)) return false;
    if (!text::Equal(value, rule->requiredName)) return true;
  }
  bool found = false;
  for (const PerEdition* key : {&rule->keys.first, &rule->keys.second}) {
    const char16_t* k = key->In(edition);
    if (!found && k != nullptr) {
      found = Read(k, rule->valueName, value, access, use64BitView);
    }
  }
  if (!found) return rule->versionAbsent == WhenAbsent::kLaunch;
  return !IsOneOf(value, rule->skipVersions, edition);
}

bool DescribeGateRule(const char16_t* lowerName, int use64BitView,
                      GateRuleText* text) {
  const GateRule* rule = FindRule(lowerName);
  if (rule == nullptr) return false;
  const int edition = use64BitView != 0 ? 1 : 0;
  *text = {rule->name,
           rule->view != View::kNone,
           rule->valueName,
           {rule->skipVersions.first.In(edition),
            rule->skipVersions.second.In(edition)},
           rule->requiredName != nullptr ? kNameValue : nullptr,
           rule->requiredName};
  return true;
}

std::vector<RegistryQuery> GateReads() {
  std::vector<RegistryQuery> reads;
  for (const GateRule& rule : kGateRules) {
    if (rule.view == View::kNone) continue;
    for (int edition : {0, 1}) {
      const std::uint32_t access = AccessOf(rule, edition);
      for (const PerEdition* key : {&rule.keys.first, &rule.keys.second}) {
        const char16_t* k = key->In(edition);
        if (k == nullptr) continue;
        if (rule.requiredName != nullptr && key == &rule.keys.first) {
          reads.push_back({k, kNameValue, access});
        }
        reads.push_back({k, rule.valueName, access});
      }
    }
  }
  return reads;
}

int GateRuleCount() {
  return static_cast<int>(sizeof kGateRules / sizeof kGateRules[0]);
}

const char16_t* GateRuleName(int index) { return kGateRules[index].name; }
