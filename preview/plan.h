// What a package will do on a machine, and why: the launcher's own edition
// choice, folder scan and gates run over a snapshot of the registry, with
// every read they made, and what the package holds that the launcher will
// not run as its packager may think.
#ifndef PATCHLAUNCHER_PREVIEW_PLAN_H_
#define PATCHLAUNCHER_PREVIEW_PLAN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tools.h"
#include "preview/finding_codes.h"
#include "preview/registry_snapshot.h"

// One registry read of a decision.
struct PlanRead {
  int view;  // 64 or 32, as the read asked
  std::u16string key;
  std::u16string value;
  ReadAnswer answer;    // what it got: read, absent, ..., not in the export
  long status;          // Windows' status; 0 where the export holds no key
  std::u16string data;  // the text the launcher reads; only when read
};

struct PlanPatch {
  std::u16string path;  // relative to the package: "x64\corefix.exe"
  // The launcher runs it: never where it stops at its warning
  // (Plan::runsPatches).
  bool run;
  std::u16string rule;  // the gate rule that decided; empty: none
  bool gated;  // its rule reads the registry: it leaves a record behind
  // A read was denied to this unelevated preview: what the launcher, as
  // administrator, decides is not known (run says what it would be here).
  bool unknown = false;
  std::vector<PlanRead> reads;
  std::u16string reason;
  // Decided on today's registry, while an earlier patch that runs
  // (changedBy) may change the record before the launcher reads it.
  bool mayChange;
  std::u16string changedBy;
  // What its gate says on today's registry, as the launcher decides once
  // the main application is stopped: the same as run, unknown and reason
  // where the launcher runs its patches. Where it stops at its warning,
  // those say that it runs none (or may not), and these still say whether
  // an earlier run took, for the verify step.
  struct Gate {
    bool run = false;
    bool unknown = false;
    std::u16string reason;
  } gate;
};

struct Finding {
  Code code;            // its row in preview/finding_codes.cpp
  std::u16string path;  // relative to the package; empty: the package
  std::u16string message;
  // The --allow that accepts it ("CODE" or "CODE:PATH"); empty: none. An
  // accepted finding is shown, and fails nothing.
  std::u16string allowedBy = {};
};

// One program's signature as the preview checked it itself: the signature,
// then each of its nested ones.
struct SignatureReport {
  std::u16string path;  // relative to the package
  std::vector<platform::SignatureCheck> checks;
};

enum class Tristate { kUnknown, kNo, kYes };

// A value that a successful run leaves, or must not leave, as the file that
// --expect names says, and what the machine holds there.
struct ExpectedRecord {
  std::u16string key;    // below HKEY_LOCAL_MACHINE, as the file names it
  std::u16string value;  // its name; empty: the key's default value
  bool absent = false;   // given as "name"=-: it must not be there
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  // What the machine holds where the record is read: the read (its view,
  // key in that view, status and text), and the value's type, data and size
  // when it was read (an export's reader keeps the first bytes of a long
  // value, so its data may be fewer than its size).
  PlanRead found{};
  std::uint32_t foundType = 0;
  std::vector<std::uint8_t> foundData;
  std::uint64_t foundSize = 0;
};

// One of the places where Windows says that a restart is pending, and what
// it says (unknown where it cannot be read).
struct RestartSource {
  std::u16string name;  // as the text and the JSON name it
  Tristate pending = Tristate::kUnknown;
};

// A running main application.
struct MainProcess {
  std::uint32_t processId;
  long long session;  // -1: not known
};

// A process that a patch of a run left working past the launcher's wait.
struct LeftProcess {
  std::uint32_t processId;
  std::u16string exeFile;  // its image name
};

struct Plan {
  std::u16string package;  // the package folder, ending in a backslash
  // "live", the export file as given, or empty for the package alone.
  std::u16string registry;
  std::u16string machine;  // the computer's name, live; empty otherwise
  bool windows64 = false;
  // Live: the machine that Windows runs on natively (platform's kMachine*,
  // an x64 or an ARM64 one for 64-bit Windows); 0 from an export.
  std::uint16_t nativeMachine = 0;
  Tristate elevated = Tristate::kUnknown;       // live only
  Tristate mainRunning = Tristate::kUnknown;    // checked on the live
  Tristate mainStoppable = Tristate::kUnknown;  // machine only
  // Every running main application, in the snapshot's order: the launcher
  // stops only the first.
  std::vector<MainProcess> mainProcesses;
  // Whether the launcher's run comes to its patches: kNo where it cannot
  // stop the main application and gives its warning instead (warning says
  // how), kUnknown where that cannot be told here (the main application may
  // not be opened without elevation); from an export, which holds no
  // process, the plan is of the run once the main application is stopped.
  Tristate runsPatches = Tristate::kYes;
  std::u16string warning;
  std::u16string edition;  // "x64" or "x86"
  std::vector<PlanRead> editionReads;
  std::vector<PlanPatch> patches;
  // Where every patch starts: the folder the scans made current last,
  // relative to the package ("Common\\Redist\\"); empty: the folder the
  // launcher was started from, since the scans entered none.
  std::u16string startFolder;
  // Folders that hold patches but that the launcher does not search (links,
  // paths too long, names it cannot enter), relative to the package.
  std::vector<std::u16string> unreached;
  std::vector<Finding> findings;
  // What the output says beside the findings, which are not findings of the
  // package (signatures read here and not checked, say).
  std::vector<std::u16string> notes;
  // The signatures that the preview checked itself, and the file of the
  // anchors they were checked against (empty: none given) with how many
  // certificates it holds.
  std::vector<SignatureReport> signatures;
  std::u16string trustFile;
  std::size_t trustCount = 0;
};

// What --verify reads of the machine beside the plan, and PatchDeploy before
// and after its run: what is under way there and what a run left.
struct MachineState {
  // What a successful run leaves, from the file that --expect names (empty:
  // none was given), each with what the machine holds, as the launcher of
  // the plan's edition reads its gates.
  std::u16string expectFile;
  std::vector<ExpectedRecord> expected;
  // Whether a restart is pending, source by source.
  std::vector<RestartSource> restart;
  // Live: whether Windows Installer is installing something (it holds its
  // mutex), and whether a launcher runs (it holds its own).
  Tristate installerBusy = Tristate::kUnknown;
  Tristate launcherRunning = Tristate::kUnknown;
  // Live: what patches of the runs left working past the launcher's wait,
  // still in their jobs (not the main application, console hosts or crash
  // reporters, which a run leaves running), and whether more may be there
  // than can be told here (a job, or their namespace, that may not be
  // opened unelevated, or processes whose names cannot be had).
  std::vector<LeftProcess> patchWork;
  bool patchWorkUnknown = false;
};

struct PlanRequest {
  std::u16string package;          // a folder; empty: the program's own
  std::u16string registryFile;     // a registry export; empty: the live one
  int windows = 0;                 // 32 or 64 with an export; 0: from it
  std::u16string expectFile = {};  // the records a successful run leaves
  std::u16string trustFile = {};   // PEM anchors for the signatures' chains
  // The package alone: its findings, with no machine to plan for (no
  // registry is read, registryFile is empty).
  bool packageOnly = false;
};

// Whether an edition read found the install record; without it the edition
// is the launcher's fallback.
bool HasInstallRecord(const Plan& plan);

// Whether an install record was not read for its size: more than the
// kValueReadBytes that the launcher reads, so that it counts as absent.
bool InstallRecordTooLong(const Plan& plan);

// Whether an edition read says nothing of what the launcher reads there
// (denied to this unelevated preview, or not in the export): which edition
// the launcher chooses is then not known (the plan's edition says which one
// it would be here). The reason says why, in words; empty when it is known.
bool EditionUnknown(const Plan& plan);
std::u16string EditionUnknownReason(const Plan& plan);

// Makes the plan, in stages of their own: the package (its folder, the
// --expect and --trust files), the registry snapshot, the launcher's run
// over it, the lint of what the run does not collect, and, where state is
// given, the machine's state that --verify reads. False, with error set,
// when the package folder, the registry export or a file given cannot be
// had or read; no plan is made then.
bool MakePlan(const PlanRequest& request, Plan* plan, MachineState* state,
              std::u16string* error);
inline bool MakePlan(const PlanRequest& request, Plan* plan,
                     std::u16string* error) {
  return MakePlan(request, plan, nullptr, error);
}

#endif  // PATCHLAUNCHER_PREVIEW_PLAN_H_
