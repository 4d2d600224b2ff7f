// The gate table as data: one row per rule, for the tools that explain the
// gates or hold tests to them. The launcher's run reads it only through
// ShouldRunPatch.
#ifndef PATCHLAUNCHER_APPLY_GATE_TABLE_H_
#define PATCHLAUNCHER_APPLY_GATE_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "probe/registry_reader.h"

enum class GateView { kNone, kEdition, k32Bit };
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
  GateView view;         // kNone: launched without a read
  TwoTexts keys;  // the second key is read only when the first has no value
  const char16_t* valueName;
  TwoTexts skipVersions;         // a version equal to one of them: skip
  WhenAbsent versionAbsent;      // when no key holds the version value
  const char16_t* requiredName;  // read first as kNameValue; null: none
};

// The value that a rule with a required name reads first.
constexpr char16_t kNameValue[] = u"DisplayName";

extern const GateRule kGateRules[];
extern const std::size_t kGateRuleCount;

// The rule for lowerName, or null when no rule names it.
const GateRule* FindGateRule(const char16_t* lowerName);

// Whether a rule gates its patch: it reads the registry, so the patch leaves
// a record behind that decides its next run. Null (no rule) does not.
inline bool IsGated(const GateRule* rule) {
  return rule != nullptr && rule->view != GateView::kNone;
}

// The access mask of a rule's reads in the edition of use64BitView.
std::uint32_t GateAccess(const GateRule& rule, int use64BitView);

// Every read that any rule may make, in either edition: a set, in no
// order that means anything, for a tool that must take from the registry
// what the gates may read.
std::vector<RegistryQuery> GateQueries();

#endif  // PATCHLAUNCHER_APPLY_GATE_TABLE_H_
