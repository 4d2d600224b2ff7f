// The table of the preview's codes: one row a code, the findings in the
// order the package makers' guide's table lists them (docs/making-packages.md;
// tests/tools/finding_table prints it), then --verify's reasons.

#include "preview/finding_codes.h"

namespace {

using K = FindingKind;
using L = FindingLevel;

// A row of --verify's reasons: a kind and one line, since each reason's own
// words come with it.
constexpr FindingCode Reason(Code code, const char* name, FindingKind kind,
                             const char* brief) {
  return {code, name, kind, L::kError, brief, "", "", true};
}

}  // namespace

constexpr FindingCode kFindingCodes[] = {
    // --- Names -------------------------------------------------------------
    {Code::kGatedNameLookalike, "gated_name_lookalike", K::kLintOnly, L::kError,
     "A name that reads like a gated patch's but matches no rule",
     "One edit from a gated patch's name, or from it once both are reduced "
     "to their Unicode skeletons (UTS #39: ligatures, full-width letters, "
     "letters of other scripts such as Cyrillic i, dotless i, combining "
     "marks), or that name with invisible characters in it: the launcher "
     "finds no rule for it and runs it on every machine, ungated.",
     "Name the patch exactly as its rule does (apply/gates.cpp), in ASCII."},
    {Code::kGatedNameUnicodeCase, "gated_name_unicode_case", K::kLintOnly,
     L::kError, "A gated patch's name under Unicode's full case folding only",
     "The same as a gated patch's name once Unicode folds its letter case (a "
     "Kelvin sign for K, a long s for s), but not for the launcher, which "
     "folds A to Z alone: it runs ungated.",
     "Name the patch exactly as its rule does, in ASCII."},
    {Code::kGatedNameCopy, "gated_name_copy", K::kLintOnly, L::kError,
     "A copy's name of a gated patch",
     "A name as browsers and Explorer give copies (\"lumbrel_fix (1).exe\", "
     "\"lumbrel_fix - Copy.exe\"): it matches no rule and runs ungated.",
     "Remove the copy, or give it the rule's exact name."},
    {Code::kMainPatchLookalike, "main_patch_lookalike", K::kLintOnly, L::kError,
     "A name that reads like the main patch's",
     "One edit from corefix.exe once both are reduced to their skeletons, a "
     "copy's name of it, or it with invisible characters: it is not run "
     "first, but in list order.",
     "Name the main patch corefix.exe exactly."},
    {Code::kMainPatchMissing, "main_patch_missing", K::kLintOnly, L::kWarning,
     "An edition without a main patch",
     "Neither the edition's folder nor Common holds corefix.exe: nothing runs "
     "before the add-on patches.",
     "Put corefix.exe in the edition's folder or in Common."},
    {Code::kMainPatchDuplicate, "main_patch_duplicate", K::kLintOnly,
     L::kWarning, "A second main patch",
     "A second corefix.exe in one run: every main patch runs before the "
     "others, the one found last first.",
     "Keep one corefix.exe per edition."},
    {Code::kGatedPatchTwice, "gated_patch_twice", K::kLintOnly, L::kWarning,
     "Two patches of one gate in one edition's run",
     "Once the first has written its record, the second is skipped.",
     "Keep one patch per gate in each edition's run."},
    {Code::kProgramInPatchFolder, "program_in_patch_folder", K::kLintOnly,
     L::kError, "The package's own program in a patch folder",
     "PatchLauncher.exe or PatchPreview.exe in a patch folder: the launcher "
     "runs it as a patch.",
     "Keep the package's programs at its top only."},
    {Code::kLauncherCopy, "launcher_copy", K::kLintOnly, L::kWarning,
     "A copy of the launcher among the patches",
     "A patch whose version resource says it is the launcher, under another "
     "name: started by a patch of the run, it runs its own package inside "
     "that run, without waiting for the run lock.",
     "Make sure the add-on's own package is meant to run inside this one."},
    {Code::kNameNotOnWindows, "name_not_on_windows", K::kCannotRun, L::kError,
     "A name that Windows cannot hold",
     "A final dot or blank, a device name (NUL, COM1, CONIN$), one of "
     "<>:\"/\\|?* or a control character: unpacked on Windows it is renamed, "
     "refused or merged, and its patch does not run as named.",
     "Rename it to a name that Windows holds."},
    {Code::kNameCaseTwin, "name_case_twin", K::kLintOnly, L::kError,
     "Two names that differ only in letter case",
     "Windows takes them for one: unpacked there they merge or overwrite each "
     "other, and the launcher searches only the top folder of its own name's "
     "case.",
     "Keep one of them."},
    {Code::kUnpairedSurrogate, "unpaired_surrogate", K::kLintOnly, L::kWarning,
     "Half of a UTF-16 pair in a name or registry text",
     "It has no UTF-8 form: the output shows U+FFFD in its place.",
     "Rename the file, or correct the registry text."},
    // --- What the launcher never runs --------------------------------------
    {Code::kFileNotRun, "file_not_run", K::kLintOnly, L::kWarning,
     "An installer or script that the launcher never runs",
     "The launcher runs .exe files only: an .msi, .msp, .msu, .bat, .cmd or "
     ".ps1 beside the patches is never run (an .msi that a bootstrapper "
     "beside it installs is fine: accept it with --allow).",
     "Wrap it in a patch, or accept it with --allow file_not_run:PATH."},
    {Code::kExeLookalike, "exe_lookalike", K::kLintOnly, L::kWarning,
     "A name like a program's that is none",
     "Its extension begins with .exe but is longer (corefix.exe_old): the "
     "launcher never runs it, though *.exe lists it by its short name.",
     "Remove it, or name it .exe."},
    {Code::kExeBesideLauncher, "exe_beside_launcher", K::kLintOnly, L::kWarning,
     "A program beside the launcher",
     "The launcher searches only x64, x86 and Common, never its own folder.",
     "Move it into a patch folder, or remove it."},
    {Code::kFolderIgnored, "folder_ignored", K::kLintOnly, L::kWarning,
     "A top-level folder other than x64, x86 and Common",
     "The launcher searches only those three: nothing in it runs.",
     "Move its patches into x64, x86 or Common."},
    {Code::kEditionFolderMissing, "edition_folder_missing", K::kLintOnly,
     L::kWarning, "No x64 or no x86 folder",
     "That edition gets only the Common patches.",
     "Add the folder, even empty, when that is meant."},
    {Code::kFolderNotSearched, "folder_not_searched", K::kCannotRun, L::kError,
     "A folder that the launcher does not search",
     "It cannot be made the current directory, its own entry cannot be read "
     "(it could be a link), or its name ends in a dot: nothing in it runs.",
     "Rename or repair the folder."},
    {Code::kDirectoryLink, "directory_link", K::kCannotRun, L::kError,
     "A directory link",
     "A symbolic link or junction (or a top folder that is one): the "
     "launcher does not search it or anything behind it.",
     "Put the folder itself in the package."},
    {Code::kFileLink, "file_link", K::kCannotRun, L::kError,
     "A patch that is a file link",
     "The launcher does not run it: it would run whatever file it names, as "
     "administrator.",
     "Put the file itself in the package."},
    {Code::kNotAFile, "not_a_file", K::kCannotRun, L::kError,
     "A named pipe, device or socket",
     "Windows holds no such entry, so the package cannot be unpacked there "
     "as it is; the preview neither opens nor reads it.",
     "Remove it."},
    {Code::kPathTooLong, "path_too_long", K::kCannotRun, L::kError,
     "A path too long for the launcher or for cmd",
     "A sub-folder past 259 units is skipped; a patch whose path passes 258 "
     "units fails, as cmd cannot start it (9009).",
     "Shorten the folder or file names."},
    {Code::kPathTooLongUnpacked, "path_too_long_unpacked", K::kLintOnly,
     L::kWarning, "A path too long once unpacked in a usual folder",
     "The same, once the package is unpacked in C:\\Users\\<20 "
     "letters>\\Downloads\\.",
     "Shorten the folder or file names."},
    {Code::kLauncherPathTooLong, "launcher_path_too_long", K::kCannotRun,
     L::kError, "A launcher path of 260 units or more",
     "The launcher cannot tell its folder and searches nothing.",
     "Unpack the package in a shorter folder."},
    // --- The machine ---------------------------------------------------------
    {Code::kInstallRecordMissing, "install_record_missing", K::kLintOnly,
     L::kWarning, "No install record in either view",
     "The suite seems not to be installed here, and the launcher falls back "
     "to the 64-bit edition.",
     "Check the machine, or the export, that the plan is of."},
    {Code::kValueTooLong, "value_too_long", K::kLintOnly, L::kWarning,
     "A value of more than 260 bytes that the launcher reads",
     "The launcher takes it for absent (a program that stores a whole fixed "
     "buffer writes such a value).",
     "Correct the value on the machine."},
    {Code::kPackageOnNetwork, "package_on_network", K::kLintOnly, L::kWarning,
     "A package on a network folder or drive",
     "Its patches start in the Windows folder, and an elevated launcher may "
     "not see a mapped drive at all.",
     "Copy the package to a local folder first."},
    {Code::kVolumeUnsorted, "volume_unsorted", K::kLintOnly, L::kWarning,
     "A FAT, FAT32 or exFAT volume",
     "It lists names in the order they were written: the patches can run in "
     "another order than on NTFS.",
     "Unpack the package on an NTFS volume."},
    // --- Programs and their signatures -------------------------------------
    {Code::kLauncherMissing, "launcher_missing", K::kCannotRun, L::kError,
     "No launcher at the package's top",
     "No PatchLauncher.exe beside the patch folders, or one that is no "
     "Windows program: the package cannot run.",
     "Put the release's PatchLauncher.exe at the package's top."},
    {Code::kLauncherUnsigned, "launcher_unsigned", K::kLintOnly, L::kError,
     "A launcher without a signature",
     "Downloaded, it meets SmartScreen's \"Windows protected your PC\", and "
     "its administrator prompt names an unknown publisher.",
     "Ship the signed release's PatchLauncher.exe."},
    {Code::kPatchUnsigned, "patch_unsigned", K::kLintOnly, L::kWarning,
     "A patch without an Authenticode signature",
     "Where Smart App Control is on, as on clean Windows 11 installs, Windows "
     "refuses to start it, and the launcher still ends with status 0.",
     "Sign every patch (see the signing recipe in docs/making-packages.md)."},
    {Code::kPatchSignatureDamaged, "patch_signature_damaged", K::kLintOnly,
     L::kError, "A certificate table that Windows cannot read",
     "Windows takes the patch as unsigned.",
     "Sign the patch again from its unsigned build."},
    {Code::kPatchNotAnImage, "patch_not_an_image", K::kCannotRun, L::kError,
     "A patch that is no Windows program",
     "cmd cannot start it as one, so the patch fails.",
     "Replace it with the program it should be."},
    {Code::kPatchNotInspected, "patch_not_inspected", K::kLintOnly, L::kWarning,
     "A patch whose headers cannot be read",
     "Whether it is a signed program is not known.",
     "Check that the file can be read."},
    {Code::kSignatureTampered, "signature_tampered", K::kLintOnly, L::kError,
     "A signature that does not hold",
     "The file, or its signature, was changed after it was signed: the "
     "digest of its signed bytes, or the signature over it, does not match. "
     "Windows refuses to start it.",
     "Sign the patch again from its unsigned build."},
    {Code::kSignatureNotCheckable, "signature_not_checkable", K::kLintOnly,
     L::kError, "A signature that cannot be checked here",
     "It cannot be read, signs no image digest, uses an algorithm that is "
     "not checked here, or the image's layout leaves no sound digest: "
     "whether it is intact is not known.",
     "Sign the patch again, with SHA-256."},
    {Code::kSignatureUntrusted, "signature_untrusted", K::kLintOnly, L::kError,
     "A signature that does not lead to a certificate of --trust",
     "Its chain does not reach a certificate that --trust names, for signing "
     "code, at its signing time: a stranger's signer, an expired certificate "
     "without a timestamp, or one not for signing code.",
     "Sign with your own certificate, or give --trust the CA you trust."},
    {Code::kSignatureTimestampBad, "signature_timestamp_bad", K::kLintOnly,
     L::kError, "A timestamp that does not verify",
     "Its token, or countersignature, is not of this signature or does not "
     "verify: the signature ends with its certificate.",
     "Sign the patch again with a timestamp server."},
    {Code::kPatchSignatureNotVerified, "patch_signature_not_verified",
     K::kLintOnly, L::kError,
     "Live on Windows: Windows does not trust the signature",
     "WinVerifyTrust, asked offline, does not trust it here (its answer "
     "given): with Smart App Control on, Windows refuses to start it.",
     "Sign with a certificate that the machines trust."},
    {Code::kPatchSignatureRevocationUnknown,
     "patch_signature_revocation_unknown", K::kLintOnly, L::kWarning,
     "Live on Windows: revocation cannot be checked offline",
     "The preview checks with the revocation lists that the machine has "
     "cached only, and Windows may not start a program whose certificates it "
     "cannot check.",
     "Check the machine's access to its CA's revocation lists."},
    // --- The --expect file ---------------------------------------------------
    {Code::kExpectFileReg, "expect_file_reg", K::kLintOnly, L::kWarning,
     "An --expect file named .reg",
     "A double-click merges a .reg file into the registry, writing the very "
     "records that --verify is to find.",
     "Name it otherwise, expected.txt for instance."},
    {Code::kExpectGateRecord, "expect_gate_record", K::kLintOnly, L::kWarning,
     "An --expect record below a gate's own key",
     "That add-on's patch is verified by its gate; where the add-on is not "
     "installed its record is absent, and --verify would fail there.",
     "Leave the add-on's records to its gate."},
    {Code::kExpectRecordConflict, "expect_record_conflict", K::kLintOnly,
     L::kError, "Two --expect records that one edition reads in one place",
     "One written with WOW6432Node and one without name the same value of "
     "the 32-bit edition, expecting different things: no machine with that "
     "edition holds both.",
     "Keep one of the two records."},
    // --- --verify's own reasons ----------------------------------------------
    Reason(Code::kMainApplicationRunning, "main_application_running",
           K::kInProgress,
           "The main application runs: the launcher did not stop it, or it was "
           "started again since"),
    Reason(Code::kInstallerBusy, "installer_busy", K::kInProgress,
           "Windows Installer is installing something: the records may change "
           "before it ends"),
    Reason(Code::kLauncherRunning, "launcher_running", K::kInProgress,
           "A launcher is running: its patches may not have run yet"),
    Reason(Code::kPatchWorkRunning, "patch_work_running", K::kInProgress,
           "Work that a patch left past the launcher's wait still runs in its "
           "job"),
    Reason(Code::kInstallerUnknown, "installer_unknown", K::kUnknown,
           "Whether Windows Installer is installing cannot be told: its mutex "
           "cannot be opened here"),
    Reason(Code::kLauncherUnknown, "launcher_unknown", K::kUnknown,
           "Whether a launcher runs cannot be told: the run lock cannot be "
           "opened here"),
    Reason(Code::kPatchWorkUnknown, "patch_work_unknown", K::kUnknown,
           "Whether work that a patch left still runs cannot be told: its job "
           "cannot be opened here"),
    Reason(Code::kMainApplicationUnknown, "main_application_unknown",
           K::kUnknown,
           "Whether the main application runs cannot be told: the list of "
           "processes cannot be had"),
    Reason(Code::kPatchWouldRun, "patch_would_run", K::kNotTaken,
           "A gated patch would run again: it failed, or did not write the "
           "record its gate reads"),
    Reason(
        Code::kPatchUnknown, "patch_unknown", K::kUnknown,
        "What the launcher decides of a patch is not known: its record may not "
        "be read, is not in the export, or Windows cannot hold its name"),
    Reason(Code::kEditionUnknown, "edition_unknown", K::kUnknown,
           "Which edition the launcher chose is not known: the install record "
           "cannot be read here"),
    Reason(Code::kNothingCollected, "nothing_collected", K::kCannotRun,
           "The launcher collects no patch here"),
    Reason(Code::kPatchesNotSearched, "patches_not_searched", K::kCannotRun,
           "A folder that the launcher does not search, or a top folder that "
           "it ignores, holds patches"),
    Reason(Code::kPatchCannotRun, "patch_cannot_run", K::kCannotRun,
           "A finding says that a patch cannot start or never runs"),
    Reason(Code::kRecordNotAsExpected, "record_not_as_expected", K::kNotTaken,
           "A record of the --expect file is not as expected"),
    Reason(Code::kNotVerified, "not_verified", K::kUnknown,
           "PatchDeploy cannot verify the package after the run: its plan "
           "cannot be made"),
    Reason(Code::kRecordUnknown, "record_unknown", K::kUnknown,
           "A record of the --expect file cannot be told: not in the export, "
           "or it may not be read"),
};

namespace {

// Each row stands at its code's place, and every code has one.
constexpr bool EveryRowInItsPlace() {
  for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
    if (kFindingCodes[i].code != static_cast<Code>(i)) return false;
  }
  return true;
}
static_assert(sizeof kFindingCodes / sizeof kFindingCodes[0] ==
                  kFindingCodeCount,
              "a row for each code of enum Code, no more");
static_assert(EveryRowInItsPlace(), "the rows in the order of enum Code");

}  // namespace

const FindingCode& RowOf(Code code) {
  return kFindingCodes[static_cast<std::size_t>(code)];
}

const char* NameOf(Code code) { return RowOf(code).name; }

const FindingCode* FindFindingCode(const std::string& name) {
  for (const FindingCode& row : kFindingCodes) {
    if (!row.reason && name == row.name) return &row;
  }
  return nullptr;
}

const char* KindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::kCannotRun:
      return "cannot run";
    case FindingKind::kInProgress:
      return "in progress";
    case FindingKind::kUnknown:
      return "unknown";
    case FindingKind::kNotTaken:
      return "did not take";
    case FindingKind::kLintOnly:
      break;
  }
  return "lint only";
}

const char* LevelName(FindingLevel level) {
  switch (level) {
    case FindingLevel::kError:
      return "error";
    case FindingLevel::kWarning:
      return "warning";
    case FindingLevel::kNote:
      break;
  }
  return "note";
}
