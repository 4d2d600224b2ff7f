// PatchDeploy's account of a run: its lines, for the log and the console,
// and its JSON document.
#ifndef PATCHLAUNCHER_DEPLOY_REPORT_H_
#define PATCHLAUNCHER_DEPLOY_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "deploy/cmtrace.h"
#include "deploy/outcome.h"
#include "deploy/record.h"
#include "deploy/verdict.h"
#include "preview/plan.h"
#include "preview/verify.h"

// Everything that one run of PatchDeploy learnt, for the report.
struct DeployRun {
  std::u16string logPath;
  std::int32_t biasMinutes = 0;
  std::uint64_t startMs = 0;   // when PatchDeploy began
  std::uint64_t endMs = 0;     // when it answered
  Plan before;                 // the package on the machine before the run
  MachineState beforeMachine;  // and what held it up there
  RunRecord record;
  Plan after;  // and after it, which the verification was made from
  RunOutcome outcome;
  Verification verification;
  DeployVerdict verdict;
};

// What is known before the launcher starts: the package, and what of the
// machine will hold the launcher up (the main application, another run,
// Windows Installer).
std::vector<LogLine> StartLines(const DeployRun& run);

// The run's events in the order they happened: the launcher's start, each
// patch run or skipped with its exit code and times, what the launcher
// waited for, its processes, the launcher's end; then each reason of the
// answer and the answer.
std::vector<LogLine> RunLines(const DeployRun& run);

// Lines as the console shows them: the local time of day and the message.
std::u16string RenderLines(const std::vector<LogLine>& lines,
                           std::int32_t biasMinutes);

// The record and the answer as one JSON document (UTF-16 text of UTF-8
// output, schema_version 1), ending in a newline; "preview" holds the
// preview's document of the package after the run, its verification in it.
std::u16string RenderDeployJson(const DeployRun& run);

#endif  // PATCHLAUNCHER_DEPLOY_REPORT_H_
