// The component gates: one constant table of rules, and the one reading of
// a rule that every row shares.

#include "apply/gates.h"

#include "platform/platform.h"
#include "platform/text.h"
#include "probe/registry_reader.h"

namespace {

enum class View { kNone, kEdition, k32Bit };

// The value that a rule with a required name reads first.
constexpr char16_t kNameValue[] = u"DisplayName";
enum class WhenAbsent { kSkip, kLaunch };

// A text that may differ between the editions: [0] for the 32-bit edition
// (use64BitView 0), [1] for the 64-bit one.
struct PerEdition {
  const char16_t* text[2];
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

constexpr PerEdition Both(const char16_t* text) { return {{text, text}}; }
constexpr PerEdition kNoText = {{nullptr, nullptr}};

const GateRule kGateRules[] = {
    {u"corefix.exe",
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
     {{{u"SOFTWARE\\Veltrane\\KesmarVersions\\QuintelV1\\v4.0.0",
        u"SOFTWARE\\Veltrane\\KesmarVersions\\QuintelV1\\v6.0"}},
      kNoText},
     u"Version",
     {{{u"4.0.0", u"6.0"}}, kNoText},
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

bool IsOneOf(const char16_t* value, const TwoTexts& texts, int edition) {
  for (const PerEdition* choice : {&texts.first, &texts.second}) {
    const char16_t* t = choice->text[edition];
    if (t != nullptr && text::Equal(value, t)) return true;
  }
  return false;
}

}  // namespace

bool ShouldRunPatch(const char16_t* lowerName, int use64BitView) {
  const GateRule* rule = FindRule(lowerName);
  if (rule == nullptr || rule->view == View::kNone) return true;
  const int edition = use64BitView != 0 ? 1 : 0;
  const std::uint32_t access = rule->view == View::kEdition && edition == 1
                                   ? kAccess64BitView
                                   : kAccess32BitView;
  char16_t value[platform::kMaxPath] = {};
  if (rule->requiredName != nullptr) {
    const char16_t* key = rule->keys.first.text[edition];
    if (!Read(key, kNameValue, value, access, use64BitView)) return false;
    if (!text::Equal(value, rule->requiredName)) return true;
  }
  bool found = false;
  for (const PerEdition* key : {&rule->keys.first, &rule->keys.second}) {
    const char16_t* k = key->text[edition];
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
           {rule->skipVersions.first.text[edition],
            rule->skipVersions.second.text[edition]},
           rule->requiredName != nullptr ? kNameValue : nullptr,
           rule->requiredName};
  return true;
}

int GateRuleCount() {
  return static_cast<int>(sizeof kGateRules / sizeof kGateRules[0]);
}

const char16_t* GateRuleName(int index) { return kGateRules[index].name; }
