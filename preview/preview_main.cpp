// The preview program's run: its command line, the plan, the output and
// the exit status.

#include "preview/preview_main.h"

#include "platform/tools.h"
#include "preview/plan.h"
#include "preview/report.h"
#include "preview/verify.h"
#include "preview/words.h"

namespace {

constexpr char16_t kUsage[] =
    u"Usage: PatchPreview [--registry FILE] [--windows 32|64] [--json] "
    u"[--check | --verify] [PACKAGE]\n";

constexpr char16_t kHelp[] =
    u"Shows what PatchLauncher would do with a patch package on this machine,"
    u"\nand why, without running anything or changing anything.\n"
    u"\n"
    u"  PACKAGE          the package folder (default: this program's own)\n"
    u"  --registry FILE  read a 'reg export' file (REGEDIT4 or version 5.00)\n"
    u"                   instead of this machine's registry; a 64-bit\n"
    u"                   machine's export holds the 32-bit view under\n"
    u"                   SOFTWARE\\WOW6432Node\n"
    u"  --windows 32|64  the Windows of that export (default: 64 when it has\n"
    u"                   a WOW6432Node key, else 32); live, as the launcher\n"
    u"                   asks it\n"
    u"  --json           one JSON document (UTF-8) instead of the table\n"
    u"  --check          exit status 1 when there is any finding\n"
    u"  --verify         after the launcher ran: did the package take? Exit\n"
    u"                   status 1 when the main application runs or a gated\n"
    u"                   patch would still run, naming each and why\n"
    u"\n"
    u"Live, it also says whether NGKesmar.exe runs and whether the launcher\n"
    u"could stop it (it opens the process and closes it again). Exit status:\n"
    u"0 a plan was made (with --verify: the package took), 1 findings with\n"
    u"--check (with --verify: it did not take), 2 bad usage or a registry\n"
    u"file that cannot be read.\n";

struct Options {
  PlanRequest request;
  bool json = false;
  bool check = false;
  bool verify = false;
  bool help = false;
};

// False, with error set, when the option was given already: an option given
// twice is a mistake of the caller's, whichever value was meant.
bool Once(bool given, const std::u16string& option, std::u16string* error) {
  if (given) *error = option + u" given twice";
  return !given;
}

// The value of --registry or --windows. An empty package, file or value is
// refused, so a value given is one that is not empty.
bool TakeValue(const std::u16string& option, const std::u16string& value,
               PlanRequest* request, std::u16string* error) {
  if (option == u"--registry") {
    if (!Once(!request->registryFile.empty(), option, error)) return false;
    request->registryFile = value;
    return true;
  }
  if (!Once(request->windows != 0, option, error)) return false;
  if (value != u"32" && value != u"64") {
    *error = u"--windows takes 32 or 64, not " + value;
    return false;
  }
  request->windows = value == u"64" ? 64 : 32;
  return true;
}

// False with error set on bad usage.
bool Parse(const std::vector<std::u16string>& args, Options* options,
           std::u16string* error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::u16string& arg = args[i];
    const bool isOption =
        !optionsEnded && ((arg.size() > 1 && arg[0] == u'-') || arg == u"/?");
    if (!isOption) {
      if (!options->request.package.empty()) {
        *error = u"one package folder only: " + arg;
        return false;
      }
      if (arg.empty()) {
        *error = u"the package folder is empty";
        return false;
      }
      options->request.package = arg;
      continue;
    }
    bool* flag = nullptr;
    if (arg == u"--") {
      optionsEnded = true;
    } else if (arg == u"--help" || arg == u"-h" || arg == u"/?") {
      options->help = true;
    } else if (arg == u"--json") {
      flag = &options->json;
    } else if (arg == u"--check") {
      flag = &options->check;
    } else if (arg == u"--verify") {
      flag = &options->verify;
    } else if (arg == u"--registry" || arg == u"--windows") {
      // A value that looks like an option is the next option, not a value.
      if (i + 1 >= args.size() || args[i + 1].empty() ||
          (args[i + 1].size() > 1 && args[i + 1][0] == u'-')) {
        *error = arg + u" needs a value";
        return false;
      }
      if (!TakeValue(arg, args[++i], &options->request, error)) return false;
    } else {
      *error = u"unknown option " + arg;
      return false;
    }
    if (flag != nullptr) {
      if (!Once(*flag, arg, error)) return false;
      *flag = true;
    }
  }
  if (options->check && options->verify) {
    *error = u"--check and --verify each set the exit status: give one";
    return false;
  }
  if (options->request.windows != 0 && options->request.registryFile.empty()) {
    *error = u"--windows goes with --registry: live, Windows says it";
    return false;
  }
  if (options->request.registryFile.empty() &&
      !platform::HasMachineRegistry() && !options->help) {
    *error = u"this system has no registry of its own: give --registry FILE";
    return false;
  }
  return true;
}

int Fail(const std::u16string& message) {
  platform::WriteStandardError(u"PatchPreview: " + message + u"\n" + kUsage);
  return 2;
}

int CheckStatus(const Options& options, const Plan& plan) {
  return options.check && !plan.findings.empty() ? 1 : 0;
}

// The output, then status; a plan that could not be written is no answer,
// so a failed write gives 2, said on the standard error.
int Output(const std::u16string& text, int status) {
  if (platform::WriteStandardOutput(text)) return status;
  platform::WriteStandardError(
      u"PatchPreview: the output cannot be written (a full disk, or a "
      u"closed standard output)\n");
  return 2;
}

}  // namespace

int PreviewMain(const std::vector<std::u16string>& args) {
  Options options;
  std::u16string error;
  if (!Parse(args, &options, &error)) return Fail(error);
  if (options.help) {
    return Output(std::u16string(kUsage) + u"\n" + kHelp, 0);
  }
  Plan plan;
  if (!MakePlan(options.request, &plan, &error)) {
    platform::WriteStandardError(u"PatchPreview: " + error + u"\n");
    return 2;
  }
  if (options.verify) {
    const Verification verification = Verify(plan);
    return Output(options.json ? RenderJson(plan, &verification)
                               : RenderVerifyTable(plan, verification),
                  verification.took ? 0 : 1);
  }
  if (options.json) return Output(RenderJson(plan), CheckStatus(options, plan));
  std::u16string table = RenderTable(plan);
  if (options.check) {
    table += u"\n" + Decimal(static_cast<long long>(plan.findings.size())) +
             (plan.findings.size() == 1 ? u" finding\n" : u" findings\n");
  }
  return Output(table, CheckStatus(options, plan));
}
