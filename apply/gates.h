// The component gates: whether one collected patch applies, decided by its
// file name and the registry records of the add-on it updates.
#ifndef PATCHLAUNCHER_APPLY_GATES_H_
#define PATCHLAUNCHER_APPLY_GATES_H_

#include <vector>

#include "probe/registry_reader.h"

// True when the patch is to be launched. The main patch and names that no
// rule holds always are, without a registry read; an add-on patch is when its
// add-on's record exists and differs from the version text(s) that its rule
// names. Every call reads the registry afresh.
bool ShouldRunPatch(const char16_t* lowerName, int use64BitView);

// What a rule compares, for a tool that explains the gates' decisions; the
// launcher itself never asks.
struct GateRuleText {
  const char16_t* name;          // the lowerName the rule is for
  bool readsRegistry;            // false: the patch always runs
  const char16_t* valueName;     // the version's value ("Version")
  const char16_t* versions[2];   // the versions that skip it; null unused
  const char16_t* nameValue;     // read first when requiredName is set
  const char16_t* requiredName;  // the name it needs; null: none
};

// The rule for lowerName in the edition of use64BitView; false when no rule
// names it (the patch always runs).
bool DescribeGateRule(const char16_t* lowerName, int use64BitView,
                      GateRuleText* rule);

// Every read that any rule may make, in either edition, as the table holds
// them; a read may come more than once.
std::vector<RegistryQuery> GateReads();

// The rules' names, in the order they are tried.
int GateRuleCount();
const char16_t* GateRuleName(int index);

#endif  // PATCHLAUNCHER_APPLY_GATES_H_
