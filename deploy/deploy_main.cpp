// PatchDeploy's run: its command line, the launcher's run in a job of its
// own, the log, the verification and the answer.

#include "deploy/deploy_main.h"

#include "deploy/log_file.h"
#include "deploy/outcome.h"
#include "deploy/record.h"
#include "deploy/report.h"
#include "deploy/verdict.h"
#include "launcher/patch_launcher.h"
#include "platform/deploy.h"
#include "platform/tools.h"
#include "preview/plan.h"
#include "preview/verify.h"
#include "preview/words.h"

namespace {

// Runs the launcher once between two plans of the package and turns what happened into an exit
// code. DeployMain parses the arguments, settles the log's place and makes the first plan; a
// failure in any of these ends in Refuse, before the launcher starts. After the run, VerifyAfter
// makes the second plan, and the outcome and verdict are read from the record and both plans.
// DeployRun carries all of this from step to step, so each step relies on the fields that earlier
// ones filled.
constexpr char16_t kUsage[] =
    u"Usage: PatchDeploy [--expect FILE] [--log FILE] [--json]\n";

constexpr char16_t kHelp[] =
    u"Runs the package's own PatchLauncher.exe (beside this program) in a job "
    u"of its own, records every process of the run with its exit code and "
    u"times, verifies the package as PatchPreview --verify --exit-codes msi "
    u"does, and answers in Windows Installer's codes.\n\n"
    u"  --expect FILE  the records that a successful run leaves, in 'reg "
    u"export' syntax, each checked\n"
    u"  --log FILE     append the log (CMTrace's format) to FILE, in a folder "
    u"that only the administrators may write; default: "
    u"%SystemRoot%\\Logs\\Software\\VeltraneKesmar21-Patch.log\n"
    u"  --json         one JSON document of the record and the answer\n"
    u"  --help         this text\n\n"
    u"Exit status: 0 the package took; 3010 it took, and Windows must "
    u"restart; 1618 something in progress passes (the main application, an "
    u"installation, another run): try again; 1603 it did not take (a patch "
    u"ended with a code that says it failed, or a record is not in place); "
    u"1639 a command line it does not take, or a --log that is refused, with "
    u"nothing run.\n";

struct Options {
  std::u16string expect;
  std::u16string log;
  bool json = false;
  bool help = false;
};

// Walks the arguments once and stops at the first it cannot take, with error set. Help does not
// end the walk, so a bad argument after --help is still refused.
bool Parse(const std::vector<std::u16string>& args, Options* options,
           std::u16string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::u16string& arg = args[i];
    if (arg == u"--help" || arg == u"-h" || arg == u"/?") {
      options->help = true;
      continue;
    }
    if (arg == u"--json") {
      if (options->json) {
        *error = u"--json given twice";
        return false;
      }
      options->json = true;
      continue;
    }
    if (arg != u"--expect" && arg != u"--log") {
      *error = u"unknown argument " + arg;
      return false;
    }
    std::u16string& value = arg == u"--expect" ? options->expect : options->log;
    // Empty stands for not given, which holds because an empty value is refused below.
    if (!value.empty()) {
      *error = arg + u" given twice";
      return false;
    }
    // A value that looks like an option is the next option, not a value.
    if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1][0] == u'-') {
      *error = arg + u" needs a value";
      return false;
    }
    // Steps over the value too, so that the loop does not read it as an option.
    value = args[++i];
  }
  return true;
}

// The lines as the log holds them.
std::u16string LogText(const std::vector<LogLine>& lines,
                       std::int32_t biasMinutes) {
  const std::uint32_t thread = platform::CurrentThreadId();
  std::u16string text;
  for (const LogLine& line : lines) {
    text += CmTraceLine(line, biasMinutes, thread);
  }
  return text;
}

// A log that cannot be written is reported on standard error only; the run goes on and its exit
// code stays the same.
void WriteLog(const DeployRun& run, const std::vector<LogLine>& lines) {
  std::u16string error;
  if (!AppendToLog(run.logPath, LogText(lines, run.biasMinutes), &error)) {
    platform::WriteStandardError(u"PatchDeploy: " + Shown(error) + u"\n");
  }
}

// A failure before the launcher ran: said on the standard error, and in the
// log once its place is known.
int Refuse(const DeployRun& run, const std::u16string& message, int code) {
  platform::WriteStandardError(u"PatchDeploy: " + Shown(message) + u"\n" +
                               (code == kBadCommandLine ? kUsage : u""));
  // The path is still empty when the command line was not taken or the log's place was refused,
  // and then standard error alone has the message.
  if (!run.logPath.empty()) {
    WriteLog(run, {{run.startMs, Severity::kError, message},
                   {run.startMs, Severity::kError,
                    u"PatchDeploy answers " + Decimal(code) +
                        u" and runs nothing"}});
  }
  return code;
}

// The plan after the run, and the verification made from it; one that
// cannot be made does not take.
void VerifyAfter(const PlanRequest& request, DeployRun* run) {
  std::u16string error;
  MachineState machine;
  if (MakePlan(request, &run->after, &machine, &error)) {
    run->verification = Verify(run->after, machine, ExitCodes::kMsi);
    return;
  }
  // ReadOutcome still needs a plan for after the run, so the earlier one stands in for whatever
  // the failed MakePlan left. The failure recorded below keeps this from counting as verified.
  run->after = run->before;
  run->verification = Verification{};
  run->verification.took = false;
  run->verification.failures.push_back(
      {Code::kNotVerified,
       u"",
       u"the package cannot be verified after the run: " + error,
       {}});
  run->verification.exitCode = kDidNotTake;
}

}  // namespace

int DeployMain(const std::vector<std::u16string>& args) {
  Options options;
  DeployRun run;
  std::u16string error;
  // Parsed before the clock is read or a folder is made, so a bad command line leaves nothing
  // behind.
  if (!Parse(args, &options, &error)) {
    return Refuse(run, error, kBadCommandLine);
  }
  if (options.help) {
    platform::WriteStandardOutput(kUsage + std::u16string(u"\n") + kHelp);
    return kTook;
  }
  const platform::TimeOfDay start = platform::ReadTimeOfDay();
  run.startMs = start.utcMs;
  run.biasMinutes = start.biasMinutes;
  if (!PrepareLogPlace(options.log, &run.logPath, &error)) {
    // PrepareLogPlace can fill in the path and then refuse its folder. Clearing it keeps Refuse
    // from writing to the very place that was refused.
    run.logPath.clear();
    return Refuse(run, error, kBadCommandLine);
  }
  PlanRequest request;
  // The same request serves the plans before and after the run, so both are made with the same
  // expected records.
  request.expectFile = options.expect;
  if (!MakePlan(request, &run.before, &run.beforeMachine, &error)) {
    return Refuse(run, error, kDidNotTake);
  }
  // Written before the launcher starts, so that the log shows the run began even if this process
  // is ended during it.
  WriteLog(run, StartLines(run));
  RecordRun(run.before.package + kLauncherFileName, &run.record);
  // The order matters from here: ReadOutcome compares the plan made here with the one before, and
  // Decide needs both the outcome and the verification.
  VerifyAfter(request, &run);
  run.outcome = ReadOutcome(run.record, run.before, run.after);
  run.verdict = Decide(run.record, run.outcome, run.verification);
  run.endMs = platform::ReadTimeOfDay().utcMs;
  const std::vector<LogLine> lines = RunLines(run);
  WriteLog(run, lines);
  // The log already holds the start lines, so only the later ones were appended above; standard
  // output has had neither and gets both.
  std::vector<LogLine> all = StartLines(run);
  all.insert(all.end(), lines.begin(), lines.end());
  const bool written = platform::WriteStandardOutput(
      options.json ? RenderDeployJson(run)
                   : RenderLines(all, run.biasMinutes) + u"Log: " +
                         Shown(run.logPath) + u"\n");
  // A failed write to standard output does not change the answer, which remains the verdict's.
  if (!written) {
    platform::WriteStandardError(
        u"PatchDeploy: the output cannot be written; the log holds it\n");
  }
  return run.verdict.exitCode;
}
