// The component gates: whether one collected patch applies, decided by its
// file name and the registry records of the add-on it updates.
#ifndef PATCHLAUNCHER_APPLY_GATES_H_
#define PATCHLAUNCHER_APPLY_GATES_H_

#include "probe/registry_reader.h"

// Which of a rule's cases decided.
enum class GateCase {
  kNoRule,          // no rule names the file: it runs
  kNoRead,          // its rule reads nothing (the main patch): it runs
  kNameAbsent,      // the required display name is absent: skipped
  kNameDiffers,     // another display name: it runs
  kVersionAbsent,   // no key holds the version: the rule's default
  kVersionMatches,  // a version that the patch brings: skipped
  kVersionDiffers,  // any other version: it runs
};

constexpr int kMaxGateReads = 3;

// What a gate decided and why, for a tool that explains it: the rule, each
// read it made in order, the case that decided, and what the rule compared
// the texts with in this edition. The launcher never asks for it.
struct GateVerdict {
  const char16_t* rule = nullptr;  // the rule's name; null: no rule
  GateCase decidedBy = GateCase::kNoRule;
  int readCount = 0;
  RegistryReadRecord reads[kMaxGateReads];
  const char16_t* skipVersions[2] = {};  // null where unused
  const char16_t* requiredName = nullptr;
};

// True when the patch is to be launched. The main patch and names that no
// rule holds always are, without a registry read; an add-on patch is when its
// add-on's record exists and differs from the version text(s) that its rule
// names. Every call reads the registry afresh. verdict, when given, receives
// why.
bool ShouldRunPatch(const char16_t* lowerName, int use64BitView,
                    GateVerdict* verdict = nullptr);

#endif  // PATCHLAUNCHER_APPLY_GATES_H_
