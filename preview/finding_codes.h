// The preview's finding codes, written once: each code with what it means
// for a run, its level, and the words that the SARIF rules and the package
// makers' guide's table (docs/making-packages.md) show. A code not in the
// table is a fault that a test names.
#ifndef PATCHLAUNCHER_PREVIEW_FINDING_CODES_H_
#define PATCHLAUNCHER_PREVIEW_FINDING_CODES_H_

#include <cstddef>
#include <string>

// What a finding says of a run on a machine. --verify's reasons are of the
// same kinds (preview/verify.cpp keeps their lists; the cannot-run codes
// there are this table's kCannotRun rows).
enum class FindingKind {
  kCannotRun,   // a patch of the package cannot start or never runs
  kInProgress,  // something under way that passes (--verify's reasons)
  kUnknown,     // what the launcher would do is not known here
  kLintOnly,    // the package as its maker ships it: fails --check only
};

// How loudly a finding speaks, as SARIF's levels.
enum class FindingLevel { kError, kWarning, kNote };

struct FindingCode {
  const char* code;
  FindingKind kind;
  FindingLevel level;
  const char* brief;        // one line
  const char* description;  // what it is and why it matters
  const char* help;         // what to do
};

extern const FindingCode kFindingCodes[];
extern const std::size_t kFindingCodeCount;

// The row of code; null for a code that is not one.
const FindingCode* FindFindingCode(const std::string& code);

// "cannot run", "in progress", "unknown", "lint only"; "error", ...
const char* KindName(FindingKind kind);
const char* LevelName(FindingLevel level);

#endif  // PATCHLAUNCHER_PREVIEW_FINDING_CODES_H_
