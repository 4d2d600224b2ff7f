// The preview's codes, written once: each finding's code with what it means
// for a run, its level, and the words that the SARIF rules and the package
// makers' guide's table (docs/making-packages.md) show, and each reason of
// --verify's with its kind. A finding or a reason is made from a Code, so a
// code that is not in the table cannot be written.
#ifndef PATCHLAUNCHER_PREVIEW_FINDING_CODES_H_
#define PATCHLAUNCHER_PREVIEW_FINDING_CODES_H_

#include <cstddef>
#include <string>

// One enumerator a row of the table, in its order, each its code in
// CamelCase ("path_too_long": kPathTooLong); the findings' first, then
// --verify's reasons.
enum class Code : unsigned char {
  kGatedNameLookalike,
  kGatedNameUnicodeCase,
  kGatedNameCopy,
  kMainPatchLookalike,
  kMainPatchMissing,
  kMainPatchDuplicate,
  kGatedPatchTwice,
  kProgramInPatchFolder,
  kLauncherCopy,
  kNameNotOnWindows,
  kNameCaseTwin,
  kUnpairedSurrogate,
  kFileNotRun,
  kExeLookalike,
  kExeBesideLauncher,
  kFolderIgnored,
  kEditionFolderMissing,
  kFolderNotSearched,
  kDirectoryLink,
  kFileLink,
  kNotAFile,
  kPathTooLong,
  kPathTooLongUnpacked,
  kLauncherPathTooLong,
  kInstallRecordMissing,
  kValueTooLong,
  kPackageOnNetwork,
  kVolumeUnsorted,
  kLauncherMissing,
  kLauncherUnsigned,
  kPatchUnsigned,
  kPatchSignatureDamaged,
  kPatchNotAnImage,
  kPatchNotInspected,
  kSignatureTampered,
  kSignatureNotCheckable,
  kSignatureUntrusted,
  kSignatureTimestampBad,
  kPatchSignatureNotVerified,
  kPatchSignatureRevocationUnknown,
  kExpectFileReg,
  kExpectGateRecord,
  kExpectRecordConflict,
  // --verify's own reasons
  kMainApplicationRunning,
  kInstallerBusy,
  kLauncherRunning,
  kPatchWorkRunning,
  kInstallerUnknown,
  kLauncherUnknown,
  kPatchWorkUnknown,
  kMainApplicationUnknown,
  kPatchWouldRun,
  kPatchUnknown,
  kEditionUnknown,
  kNothingCollected,
  kPatchesNotSearched,
  kPatchCannotRun,
  kRecordNotAsExpected,
  kNotVerified,
  kRecordUnknown,
  kCount,  // not a code: how many there are
};

// What a code says of a run on a machine.
enum class FindingKind {
  kCannotRun,   // a patch of the package cannot start or never runs
  kInProgress,  // something under way that passes (--verify's reasons)
  kUnknown,     // what the launcher would do, or did, is not known here
  kLintOnly,    // the package as its maker ships it: fails --check only
  kNotTaken,    // a run did not do its work (--verify's reasons)
};

// How loudly a finding speaks, as SARIF's levels.
enum class FindingLevel { kError, kWarning, kNote };

struct FindingCode {
  Code code;
  const char* name;  // stable: the JSON, SARIF and --allow name it so
  FindingKind kind;
  FindingLevel level;
  const char* brief;        // one line
  const char* description;  // what it is and why it matters
  const char* help;         // what to do
  bool reason = false;      // --verify's reason, not a finding
};

extern const FindingCode kFindingCodes[];
constexpr std::size_t kFindingCodeCount =
    static_cast<std::size_t>(Code::kCount);

// The row of a code, and its name.
const FindingCode& RowOf(Code code);
const char* NameOf(Code code);
inline FindingKind KindOf(Code code) { return RowOf(code).kind; }

// The row of the finding named name; null for a name that is no finding's
// (a reason of --verify's is none).
const FindingCode* FindFindingCode(const std::string& name);

// "cannot run", "in progress", "unknown", "lint only", "did not take";
// "error", ...
const char* KindName(FindingKind kind);
const char* LevelName(FindingLevel level);

#endif  // PATCHLAUNCHER_PREVIEW_FINDING_CODES_H_
