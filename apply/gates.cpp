// The component gates: one constant table of rules, and the one reading of
// a rule that every row shares.

#include "apply/gates.h"

#include "apply/gate_table.h"
#include "collect/patch_list.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "probe/registry_reader.h"

namespace {

constexpr PerEdition Both(const char16_t* text) { return {text, text}; }
constexpr PerEdition Editions(const char16_t* x86, const char16_t* x64) {
  return {x86, x64};
}
constexpr PerEdition kNoText = {nullptr, nullptr};

}  // namespace

const GateRule kGateRules[] = {
    {kMainPatchName,
     GateView::kNone,
     {},
     nullptr,
     {},
     WhenAbsent::kLaunch,
     nullptr},
    {u"lumbrel_fix.exe",
     GateView::kEdition,
     {Both(u"SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\v21.0"), kNoText},
     u"Version",
     {Both(u"21.0"), kNoText},
     WhenAbsent::kSkip,
     nullptr},
    {u"orbisk_fix.exe",
     GateView::k32Bit,
     {Both(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{"
           u"6A3E0F91-2B7D-4C58-9E14-D07B35A1C6E2}"),
      Both(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{"
           u"B14C7A02-95E3-4F6B-A8D0-3E9F62C1754B}")},
     u"DisplayVersion",
     {Both(u"2.0.136"), Both(u"2.0.049")},
     WhenAbsent::kSkip,
     nullptr},
    {u"quintelv1_fix.exe",
     GateView::kEdition,
     {Editions(u"SOFTWARE\\Veltrane\\KesmarVersions\\QuintelV1\\v4.0.0",
               u"SOFTWARE\\Veltrane\\KesmarVersions\\QuintelV1\\v6.0"),
      kNoText},
     u"Version",
     {Editions(u"4.0.0", u"6.0"), kNoText},
     WhenAbsent::kSkip,
     nullptr},
    {u"saffrel_effects_fix.exe",
     GateView::kEdition,
     {Both(u"SOFTWARE\\Veltrane\\KesmarVersions\\Saffrel Effects\\v4.0.0"),
      kNoText},
     u"Version",
     {Both(u"4.0.0"), kNoText},
     WhenAbsent::kSkip,
     nullptr},
    {u"gildmere_fix.exe",
     GateView::k32Bit,
     {Both(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{"
           u"39D0E6B4-7C21-4A9F-B563-8F2A0D4E91C7}"),
      kNoText},
     u"DisplayVersion",
     {Both(u"5.0"), kNoText},
     WhenAbsent::kLaunch,
     u"Gildmere Volumes 1-2"},
};

const std::size_t kGateRuleCount = sizeof kGateRules / sizeof kGateRules[0];

const GateRule* FindGateRule(const char16_t* lowerName) {
  for (const GateRule& rule : kGateRules) {
    if (text::Equal(lowerName, rule.name)) return &rule;
  }
  return nullptr;
}

std::uint32_t GateAccess(const GateRule& rule, int use64BitView) {
  return rule.view == GateView::kEdition && use64BitView != 0
             ? kAccess64BitView
             : kAccess32BitView;
}

namespace {

// One read of the rule, and its record in the verdict when one is asked.
bool Read(const char16_t* key, const char16_t* valueName, char16_t* value,
          std::uint32_t access, int use64BitView, GateVerdict* verdict) {
  RegistryReadRecord* record = nullptr;
  if (verdict != nullptr && verdict->readCount < kMaxGateReads) {
    record = &verdict->reads[verdict->readCount++];
  }
  return ReadRegistryString(key, valueName, value, access, use64BitView,
                            record) != -1;
}

bool IsOneOf(const char16_t* value, const TwoTexts& texts, int edition) {
  for (const PerEdition* choice : {&texts.first, &texts.second}) {
    const char16_t* t = choice->In(edition);
    if (t != nullptr && text::Equal(value, t)) return true;
  }
  return false;
}

bool Decided(GateVerdict* verdict, GateCase why, bool run) {
  if (verdict != nullptr) verdict->decidedBy = why;
  return run;
}

// What the rule compares with in this edition, for the verdict.
void Describe(const GateRule& rule, int edition, GateVerdict* verdict) {
  verdict->rule = rule.name;
  verdict->skipVersions[0] = rule.skipVersions.first.In(edition);
  verdict->skipVersions[1] = rule.skipVersions.second.In(edition);
  verdict->requiredName = rule.requiredName;
}

}  // namespace

bool ShouldRunPatch(const char16_t* lowerName, int use64BitView,
                    GateVerdict* verdict) {
  if (verdict != nullptr) *verdict = GateVerdict{};
  const GateRule* rule = FindGateRule(lowerName);
  if (rule == nullptr) return Decided(verdict, GateCase::kNoRule, true);
  const int edition = use64BitView != 0 ? 1 : 0;
  if (verdict != nullptr) Describe(*rule, edition, verdict);
  if (rule->view == GateView::kNone) {
    return Decided(verdict, GateCase::kNoRead, true);
  }
  const std::uint32_t access = GateAccess(*rule, edition);
  char16_t value[platform::kMaxPath] = {};
  if (rule->requiredName != nullptr) {
    const char16_t* key = rule->keys.first.In(edition);
    if (!Read(key, kNameValue, value, access, use64BitView, verdict)) {
      return Decided(verdict, GateCase::kNameAbsent, false);
    }
    if (!text::Equal(value, rule->requiredName)) {
      return Decided(verdict, GateCase::kNameDiffers, true);
    }
  }
  bool found = false;
  for (const PerEdition* key : {&rule->keys.first, &rule->keys.second}) {
    const char16_t* k = key->In(edition);
    if (!found && k != nullptr) {
      found = Read(k, rule->valueName, value, access, use64BitView, verdict);
    }
  }
  if (!found) {
    return Decided(verdict, GateCase::kVersionAbsent,
                   rule->versionAbsent == WhenAbsent::kLaunch);
  }
  if (IsOneOf(value, rule->skipVersions, edition)) {
    return Decided(verdict, GateCase::kVersionMatches, false);
  }
  return Decided(verdict, GateCase::kVersionDiffers, true);
}
