// What a package will do on a machine, and why, in stages that hand each
// other their outputs: the package and the files named beside it; the
// registry, taken once into a snapshot (from the machine, read only, or from
// an export); the launcher's own run over it; the lint of what that run does
// not collect; and, for --verify, the machine's state.

#include "preview/plan.h"

#include <utility>

#include "apply/mutexes.h"
#include "apply/waits.h"
#include "launcher/patch_launcher.h"
#include "launcher/run_sequence.h"
#include "launcher/stop_main_application.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/tools.h"
#include "preview/findings.h"
#include "preview/launcher_run.h"
#include "preview/lint.h"
#include "preview/package_folder.h"
#include "preview/plan_patches.h"
#include "preview/records.h"
#include "preview/registry_fill.h"
#include "preview/registry_snapshot.h"
#include "preview/signature.h"
#include "preview/version_info.h"
#include "preview/volume.h"
#include "preview/words.h"
#include "probe/edition.h"
#include "probe/registry_reader.h"
#include "probe/suite.h"

namespace {

// ---- The package --------------------------------------------------------

// What the request names beside the machine: the package folder, the
// records of the --expect file (what a successful run leaves, as the file
// says), with that file's findings, and the anchors of --trust.
struct PackageStage {
  std::u16string folder;  // as given, in full, ending in "\\"
  std::u16string expectFile;
  std::vector<ExpectedRecord> expected;
  std::vector<Finding> findings;
  std::u16string trustFile;
  std::vector<std::uint8_t> anchors;
  std::size_t trustCount = 0;
};

// A file of the records a run leaves that a double-click would write.
void AddExpectFileFindings(const std::u16string& file,
                           std::vector<Finding>* findings) {
  const std::size_t slash = file.find_last_of(u"\\/");
  const std::u16string name =
      slash == std::u16string::npos ? file : file.substr(slash + 1);
  if (name.size() < 4 ||
      !text::EqualIgnoringAsciiCase(name.c_str() + name.size() - 4, u".reg")) {
    return;
  }
  findings->push_back(
      {Code::kExpectFileReg, u"",
       u"the --expect file " + name +
           u" is named .reg: a double-click merges it into the registry, "
           u"writing the very records that --verify is to find; name it "
           u"otherwise (expected.txt)"});
}

bool ReadPackage(const PlanRequest& request, PackageStage* package,
                 std::u16string* error) {
  if (!PackageFolder(request.package, &package->folder, error)) return false;
  if (!request.expectFile.empty()) {
    if (!ReadExpectFile(request.expectFile, &package->expected, error)) {
      return false;
    }
    package->expectFile = request.expectFile;
    AddExpectFindings(package->expected, &package->findings);
    AddExpectFileFindings(request.expectFile, &package->findings);
  }
  if (!request.trustFile.empty()) {
    if (!ReadTrustFile(request.trustFile, &package->anchors,
                       &package->trustCount, error)) {
      return false;
    }
    package->trustFile = request.trustFile;
  }
  return true;
}

// How the package's signatures are judged: live, Windows is asked first
// where it can answer.
SignatureTrust TrustOf(const PackageStage& package) {
  return {true, package.trustFile.empty() ? nullptr : &package.anchors};
}

// ---- The snapshot -------------------------------------------------------

// The registry that the launcher's run reads, and what the machine says of
// itself where it is read live.
struct SnapshotStage {
  RegistrySnapshot registry;
  bool live = false;
  Tristate elevated = Tristate::kUnknown;
  std::u16string machine;
  std::uint16_t nativeMachine = 0;
};

// The keys that the launcher reads and, for the machine's state, those of
// the records and of the restart sources, from the machine or the export.
bool TakeSnapshot(const PlanRequest& request, const PackageStage& package,
                  bool forState, SnapshotStage* snapshot,
                  std::u16string* error) {
  SnapshotReads reads{KeysTheLauncherReads(), ValuesTheLauncherReads(), {}, {}};
  if (forState) {
    AddRecordReads(package.expected, &reads.ownKeys, &reads.ownNames);
  }
  if (!request.registryFile.empty()) {
    return SnapshotOfExport(request.registryFile, request.windows, reads,
                            &snapshot->registry, error);
  }
  snapshot->live = true;
  const int elevated = platform::IsElevated();
  snapshot->elevated = elevated < 0    ? Tristate::kUnknown
                       : elevated == 1 ? Tristate::kYes
                                       : Tristate::kNo;
  snapshot->registry = SnapshotOfMachine(reads);
  snapshot->nativeMachine = NativeMachineOf(platform::QueryWow64());
  if (!platform::GetMachineName(&snapshot->machine)) snapshot->machine.clear();
  return true;
}

// ---- The plan of the launcher's run -------------------------------------

// Every running main application with its session, in the snapshot's
// order, for the report: the launcher stops only the first.
void ListMainProcesses(Plan* plan) {
  const platform::Handle snapshot = platform::CreateProcessSnapshot();
  if (snapshot == platform::kNoHandle) return;
  platform::ProcessEntry entry{};
  for (bool more = platform::FirstProcess(snapshot, &entry); more;
       more = platform::NextProcess(snapshot, &entry)) {
    if (!IsMainApplication(entry.exeFile)) continue;
    std::uint32_t session = 0;
    const bool known = platform::GetProcessSession(entry.processId, &session);
    plan->mainProcesses.push_back(
        {entry.processId, known ? static_cast<long long>(session) : -1});
  }
  platform::CloseSystemHandle(snapshot);
}

// Whether the main application runs, whether the launcher could stop it and
// whether its run then comes to the patches, from the launcher's own run
// over the preview's operations: its stop opens the first one as the
// launcher does and closes it again, and ends nothing. A process list that
// cannot be had says nothing of it. Denied to a preview that runs as the
// user, the process may not be to the launcher, which runs as
// administrator.
void ReadStop(const StopVerdict& stop, bool runsPatches, Plan* plan) {
  if (!stop.listed) return;  // unknown
  plan->mainRunning = stop.found ? Tristate::kYes : Tristate::kNo;
  if (!stop.found) return;
  if (stop.opened) {
    plan->mainStoppable = Tristate::kYes;
  } else {
    plan->mainStoppable = stop.openError == platform::kErrorAccessDenied &&
                                  plan->elevated == Tristate::kNo
                              ? Tristate::kUnknown
                              : Tristate::kNo;
  }
  if (!runsPatches) {
    plan->runsPatches = plan->mainStoppable == Tristate::kUnknown
                            ? Tristate::kUnknown
                            : Tristate::kNo;
  }
  ListMainProcesses(plan);
}

// How the launcher's run gave its warning, as the preview's operations
// recorded it.
std::u16string WarningGiven(const SwappedRecord& swapped) {
  if (swapped.boxShown) return u"shows its warning in a box";
  if (swapped.messageSent) {
    return u"sends its warning to the user of session " +
           Decimal(swapped.messageSession);
  }
  return u"has nobody to give its warning to (no session)";
}

// Why the launcher searched nothing, as a finding.
void AddNoPackageFinding(const LauncherRun& run, Plan* plan) {
  const std::u16string& path = run.launcherPath;
  const std::u16string units = Decimal(static_cast<long long>(path.size()));
  plan->findings.push_back(
      {Code::kLauncherPathTooLong, kLauncherFileName,
       run.noPackage == NoPackageFolder::kOwnPathCut
           ? u"its path takes " + units +
                 u" units: the launcher's own path must stay under 260, or "
                 u"it cannot tell its folder and searches nothing"
           : u"the package lies in the system folder, and its name through "
             u"Sysnative, which the 32-bit launcher must use there, passes "
             u"259 units: it searches nothing"});
}

// Whether a program whose hold counts holds a mutex, live, as the launcher
// counts it: one that a user's program made holds no run up.
Tristate Held(MutexStanding standing) {
  switch (standing) {
    case MutexStanding::kHeld:
      return Tristate::kYes;
    case MutexStanding::kUnknown:
      return Tristate::kUnknown;
    case MutexStanding::kFree:
    case MutexStanding::kNotCounted:
      break;
  }
  return Tristate::kNo;
}

bool AnEditionReadGot(const Plan& plan, ReadAnswer answer) {
  for (const PlanRead& read : plan.editionReads) {
    if (read.answer == answer) return true;
  }
  return false;
}

}  // namespace

bool HasInstallRecord(const Plan& plan) {
  return AnEditionReadGot(plan, ReadAnswer::kRead);
}

bool InstallRecordTooLong(const Plan& plan) {
  return AnEditionReadGot(plan, ReadAnswer::kTooLong);
}

bool EditionUnknown(const Plan& plan) {
  return !EditionUnknownReason(plan).empty();
}

std::u16string EditionUnknownReason(const Plan& plan) {
  return FirstUnknownRead(plan.editionReads, plan.elevated);
}

namespace {

// The plan of the launcher's run: what its stop saw and its warning (live),
// the edition and its reads, the folder it searched, what its scans saw and
// each patch as its gate decided, with the findings of each.
bool PlanTheRun(const PackageStage& package, const SnapshotStage& snapshot,
                const LauncherRun& run, Plan* plan, std::u16string* error) {
  plan->elevated = snapshot.elevated;
  plan->machine = snapshot.machine;
  plan->nativeMachine = snapshot.nativeMachine;
  plan->windows64 = snapshot.registry.windows64();
  if (snapshot.live) {
    ReadStop(run.stop, run.runsPatches, plan);
    if (!run.runsPatches) plan->warning = WarningGiven(run.swapped);
  }
  // Where the launcher looks, through Sysnative too.
  plan->package = run.package.empty() ? package.folder : run.package;
  plan->findings.insert(plan->findings.end(), run.scans.findings.begin(),
                        run.scans.findings.end());
  if (run.package.empty()) {
    AddNoPackageFinding(run, plan);
  } else if (!HoldsAPatchFolder(plan->package, error)) {
    return false;
  }
  plan->editionReads =
      PlanReads(run.edition.reads, run.edition.readCount, snapshot.registry);
  plan->edition =
      FolderName(run.edition.use64BitView == 1 ? kX64Folder : kX86Folder);
  if (!HasInstallRecord(*plan) && !EditionUnknown(*plan)) {
    plan->findings.push_back(
        {Code::kInstallRecordMissing, u"",
         u"no install record (" + std::u16string(kInstallKey) + u", " +
             kInstallValue + u") in either view" +
             (InstallRecordTooLong(*plan)
                  ? u" that the launcher can read: it holds more than the " +
                        Decimal(kValueReadBytes) +
                        u" bytes the launcher reads, so it counts as absent"
                  : u": the suite seems not to be installed here") +
             u", and the launcher falls back to the " + plan->edition +
             u" edition"});
  }
  plan->unreached = run.scans.unreached;
  plan->findings.insert(plan->findings.end(), run.scans.links.begin(),
                        run.scans.links.end());
  const std::u16string& lastEntered = run.scans.lastEntered;
  if (lastEntered.size() >= plan->package.size()) {
    plan->startFolder = lastEntered.substr(plan->package.size());
  }
  PlanPatches(run.gated, snapshot.registry, plan);
  AddTooLongFindings(plan);
  return true;
}

// The findings of the package's top level, its launcher, its volume and its
// texts, and the notes of the signatures.
void AddPackageFindings(const SignatureTrust& trust,
                        SignatureSummary* signatures, Plan* plan) {
  std::vector<std::u16string> ignored;
  AddTopLevelFindings(plan->package, plan->edition, &plan->findings, &ignored);
  AddLauncherFindings(plan->package, trust, &plan->findings, signatures);
  // A top folder that the launcher ignores is one it does not search: the
  // patches in it never run, as those of a folder it cannot enter.
  for (const std::u16string& folder : ignored) {
    if (HoldsPatches(plan->package + folder + u"\\")) {
      plan->unreached.push_back(folder);
    }
  }
  AddVolumeFindings(plan->package, &plan->findings);
  AddTextFindings(plan);
  AddSignatureNotes(*signatures, trust.anchors != nullptr, &plan->notes);
  plan->signatures = std::move(signatures->reports);
}

// The lint of a plan: whether each of its patches is a signed program, as
// Windows will judge it before it starts it (and where Windows can, whether
// the signature is trusted), a copy of the launcher, its edition's run list,
// the other edition's patches as the package's maker ships them, and the
// package's own findings.
void LintThePlan(const SignatureTrust& trust, const LauncherRun& run,
                 Plan* plan) {
  SignatureSummary signatures;
  AddSignatureFindings(plan->package, plan->patches, trust, &plan->findings,
                       &signatures);
  AddLauncherCopyFindings(plan->package, plan->patches, &plan->findings);
  AddRunListFindings(plan->edition, plan->patches, plan);
  LintEditions(plan->edition, run.scans.trees, trust, &signatures, plan);
  AddPackageFindings(trust, &signatures, plan);
}

// The package alone, with no machine to plan for: both editions' findings
// and the package's, as the launcher would find its files (under WOW64, a
// folder in the system folder through Sysnative).
bool LintPackageAlone(const PackageStage& package, Plan* plan,
                      std::u16string* error) {
  char16_t folder[platform::kMaxPath];
  plan->package = package.folder;
  if (Wow64Of(platform::QueryWow64()) != 0 &&
      text::Copy(folder, platform::kMaxPath, package.folder.c_str()) &&
      NameThroughSysnative(folder)) {
    plan->package = folder;
  }
  if (!HoldsAPatchFolder(plan->package, error)) return false;
  const SignatureTrust trust = TrustOf(package);
  SignatureSummary signatures;
  LintEditions(u"", {}, trust, &signatures, plan);
  AddPackageFindings(trust, &signatures, plan);
  return true;
}

// What patches of the runs left working past the launcher's wait, in the
// jobs the launchers named for them, judged as the launcher's own wait
// judges a job's processes.
void ReadPatchWork(MachineState* state) {
  const PatchJobs jobs = PatchJobsNow();
  std::vector<platform::ProcessEntry> working;
  state->patchWorkUnknown =
      jobs.unknown || !WorkingProcesses(jobs.processIds, &working);
  for (const platform::ProcessEntry& e : working) {
    state->patchWork.push_back({e.processId, e.exeFile});
  }
}

// The machine's state that --verify reads, taken at the snapshot's moment,
// before the launcher's run: live, what holds a run up; the restart
// sources; and the records as the file gives them, read in the view that
// the run's edition reads them in once it has chosen (ReadRecordsOfEdition).
MachineState TakeMachineState(const PackageStage& package,
                              const SnapshotStage& snapshot) {
  MachineState state;
  if (snapshot.live) {
    state.installerBusy = Held(InstallerMutexStanding());
    state.launcherRunning = Held(RunLockStanding());
    ReadPatchWork(&state);
  }
  state.restart = ReadRestartSources(snapshot.registry);
  state.expectFile = package.expectFile;
  state.expected = package.expected;
  return state;
}

// The records of state as the launcher of the run's edition reads its
// gates.
void ReadRecordsOfEdition(const SnapshotStage& snapshot, const LauncherRun& run,
                          MachineState* state) {
  ReadExpectedRecords(snapshot.registry, run.edition.use64BitView,
                      &state->expected);
}

}  // namespace

bool MakePlan(const PlanRequest& request, Plan* plan, MachineState* state,
              std::u16string* error) {
  *plan = Plan{};
  PackageStage package;
  if (!ReadPackage(request, &package, error)) return false;
  plan->findings = package.findings;
  plan->trustFile = package.trustFile;
  plan->trustCount = package.trustCount;
  if (request.packageOnly) return LintPackageAlone(package, plan, error);
  SnapshotStage snapshot;
  if (!TakeSnapshot(request, package, state != nullptr, &snapshot, error)) {
    return false;
  }
  plan->registry = snapshot.live ? u"live" : request.registryFile;
  if (state != nullptr) *state = TakeMachineState(package, snapshot);
  const LauncherRun run =
      RunTheLauncher(snapshot.registry, snapshot.live, package.folder);
  if (!PlanTheRun(package, snapshot, run, plan, error)) return false;
  LintThePlan(TrustOf(package), run, plan);
  if (state != nullptr) ReadRecordsOfEdition(snapshot, run, state);
  return true;
}
