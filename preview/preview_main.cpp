// The preview program's run: its command line, the plan, the output and
// the exit status.

#include "preview/preview_main.h"

#include <algorithm>

#include "platform/tools.h"
#include "preview/allowances.h"
#include "preview/plan.h"
#include "preview/report.h"
#include "preview/sarif.h"
#include "preview/verify.h"
#include "preview/words.h"
#include "probe/suite.h"

namespace {

// The options, written once: the parser takes them from here, and the usage
// line and the help are made from here.
struct OptionSpec {
  // Written with its dashes, as it must be typed: FindOption and the comparisons in Parse and
  // TakeValue match it exactly, case included.
  const char16_t* name;
  const char16_t* value;  // the name of its value; null: it takes none
  bool orPrevious;        // given instead of the option before it
  const char16_t* help;
};

// The order counts: Usage and Help list the options as they stand here, and --verify must stay
// right after --check, whose brackets it joins. A row alone does not make an option work: in Parse
// a new one without a value would fall through to --verify, and in TakeValue a new one with a
// value would be taken for --windows.
const OptionSpec kOptions[] = {
    {u"--registry", u"FILE", false,
     u"read a 'reg export' file (REGEDIT4 or version 5.00) instead of this "
     u"machine's registry; a 64-bit machine's export holds the 32-bit view "
     u"under SOFTWARE\\WOW6432Node"},
    {u"--windows", u"32|64", false,
     u"the Windows of that export. Without it: 64 when the export has a "
     u"WOW6432Node key, 32 when it is all of HKLM\\SOFTWARE without one; "
     u"any other export, and one that holds a 64-bit Windows' 32-bit view "
     u"alone, is refused. Live, Windows says it"},
    {u"--format", u"text|json|sarif", false,
     u"the output: the table (text), one JSON document (UTF-8), or a SARIF "
     u"2.1.0 log of the findings for code scanning"},
    {u"--json", nullptr, false, u"the same as --format json"},
    {u"--check", nullptr, false,
     u"exit status 1 when there is any finding, of either edition's patches "
     u"or of Common whatever the machine; without a registry (on Linux, no "
     u"--registry) of the package alone"},
    {u"--verify", nullptr, true,
     u"after the launcher ran: did the package take? Exit status 1 when the "
     u"main application runs (unless every --expect record is as expected "
     u"and no gated patch would run again), a gated patch would still run, "
     u"a patch of the package cannot run or never runs, the launcher "
     u"collects no patch, what it reads cannot be read here, or an --expect "
     u"record is not as expected, each named with why"},
    {u"--expect", u"FILE", false,
     u"with --verify: the records that a successful run leaves, in 'reg "
     u"export' syntax, each checked (\"name\"=- for one that must be "
     u"absent; a key is read in the edition's view, one below "
     u"SOFTWARE\\WOW6432Node in the 32-bit view); with --check: the file is "
     u"checked, and a name that ends in .reg is a finding (expect_file_reg), "
     u"as a double-click merges such a file into the registry"},
    {u"--trust", u"FILE", false,
     u"where the preview checks signatures itself (on Linux): the PEM "
     u"certificates to trust, your CA's, an intermediate's or the signer's "
     u"own; each signature must lead to one, for signing code. Without it "
     u"the digests are still checked, and the chains are not"},
    {u"--exit-codes", u"msi", false,
     u"with --verify: answer in Windows Installer's codes, as deployment "
     u"engines read them: 0 took, 3010 took and a restart is pending, 1618 "
     u"cannot tell while something in progress passes (the main "
     u"application, an installation, a launcher), 1603 did not take (a "
     u"fault of the package, whatever is in progress) or the command was "
     u"refused"},
    {u"--allow", u"CODE[:PATH]", false,
     u"accept the findings of CODE (at PATH, relative to the package; a PATH "
     u"that ends in / or \\ takes all below it): shown as accepted, and "
     u"failing nothing; may be given more than once"},
    {u"--version", nullptr, false, u"the version of this program, and no more"},
    {u"--help", nullptr, false, u"this text"},
};

// Built when called, since the text takes in the main application's name; Help wraps it, so it
// holds no line breaks of its own.
std::u16string About() {
  return u"Shows what PatchLauncher would do with a patch package on this "
         u"machine, and why, without running anything or changing anything. "
         u"Live, it also says whether " +
         std::u16string(kMainApplicationName) +
         u" runs and whether the launcher could stop it (it opens the "
         u"process and closes it again).";
}

// These numbers are set elsewhere: RefusalStatus gives 2 or 1603, CheckStatus 0 or 1, and Verify
// its own exit code. A change to one of them has to be made here too.
constexpr char16_t kStatus[] =
    u"Exit status: 0 a plan was made (with --verify: the package took); 1 "
    u"findings with --check (with --verify: it did not take); 2 bad usage, "
    u"no package folder, a registry or --expect file that cannot be read or "
    u"a registry file that cannot tell its Windows, or output that cannot "
    u"be written. With --exit-codes msi, --verify answers 0, 3010, 1618 or "
    u"1603 instead of 0 and 1, and 1603 instead of 2.";

// Null for a name outside the table. That includes "--", "-h" and "/?", which Parse therefore has
// to recognise before it takes null for an unknown option.
const OptionSpec* FindOption(const std::u16string& name) {
  for (const OptionSpec& o : kOptions) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

std::u16string Usage() {
  std::u16string usage = u"Usage: PatchPreview";
  for (const OptionSpec& o : kOptions) {
    // Left out of the line only; Help still lists it, as it goes through the same table without
    // this test.
    if (std::u16string(o.name) == u"--help") continue;
    const std::u16string text =
        std::u16string(o.name) +
        (o.value ? u" " + std::u16string(o.value) : u"");
    if (o.orPrevious) {
      // The text so far ends in the "]" of the option before, so this goes in just ahead of it: "
      // [--check]" becomes " [--check | --verify]". A first row with orPrevious set would have no
      // bracket to join.
      usage.insert(usage.size() - 1, u" | " + text);
    } else {
      usage += u" [" + text + u"]";
    }
  }
  return usage + u" [PACKAGE]\n";
}

// text in lines of at most width units, each after indent (the first after
// first, when given).
std::u16string Wrapped(const std::u16string& text, std::size_t width,
                       const std::u16string& indent,
                       const std::u16string& first) {
  // line is the one being filled and moves to out only when the next word does not fit, so the
  // last one is added at the return. An empty text gives first alone and a line break.
  std::u16string out, line = first;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(u' ', at);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string word = text.substr(at, end - at);
    // No longer than the indent means that the line holds no word yet. Such a line takes its word
    // even when the word alone passes width; breaking there would only put out a blank line.
    const bool fresh = line.size() <= indent.size();
    // The 1 is the space before the word, so a line of exactly width units is still kept whole.
    if (!fresh && line.size() + 1 + word.size() > width) {
      out += line + u"\n";
      line = indent;
    }
    // A line that is only indent gets no space, so the text starts right at the indent; a first
    // that is longer than the indent gets one, which sets the text off from it.
    line += (line.size() > indent.size() ? u" " : u"") + word;
    // Steps over the space; after the last word it lands past the end of text and the loop stops.
    at = end + 1;
  }
  return out + line + u"\n";
}

std::u16string Help() {
  constexpr std::size_t kWidth = 76;
  // The column where the help texts start, also for their continued lines.
  const std::u16string indent(19, u' ');
  std::u16string help = Wrapped(About(), kWidth, u"", u"") + u"\n";
  help += Wrapped(u"the package folder (default: this program's own)", kWidth,
                  indent, u"  PACKAGE          ");
  for (const OptionSpec& o : kOptions) {
    std::u16string head =
        u"  " + std::u16string(o.name) +
        (o.value ? u" " + std::u16string(o.value) : std::u16string());
    // Pads to the help column, or by one space when the head reaches past it. "  --registry FILE"
    // has 17 units and grows to 19; "  --format text|json|sarif" has 26 and becomes 27, and
    // Wrapped adds one more space before the text.
    head.resize(std::max(head.size() + 1, indent.size()), u' ');
    help += Wrapped(o.help, kWidth, indent, head);
  }
  return help + u"\n" + Wrapped(kStatus, kWidth, u"", u"");
}

enum class Format { kText, kJson, kSarif };

// What Parse makes of the command line. Each option that may be given once needs a mark that it
// was: a flag of its own, or, in request, a file name that is not empty or a windows that is not
// 0.
struct Options {
  PlanRequest request;
  Format format = Format::kText;
  // Kept apart from format, since "--format text" leaves format at its default and a second
  // --format would go unnoticed. --json sets it too, so the two exclude each other.
  bool formatGiven = false;
  std::vector<Allowance> allowances;
  bool version = false;
  bool check = false;
  bool verify = false;
  // Unlike the other flags it may be repeated: Parse sets it without asking Once.
  bool help = false;
  bool msiCodes = false;
  // Set together with msiCodes, as msi is the one value taken. This one makes Parse insist on
  // --verify; msiCodes picks the codes that Verify answers in.
  bool exitCodesGiven = false;
};

// False, with error set, when the option was given already: an option given
// twice is a mistake of the caller's, whichever value was meant.
bool Once(bool given, const std::u16string& option, std::u16string* error) {
  if (given) *error = option + u" given twice";
  return !given;
}

// The value of an option that takes one. An empty package, file or value
// is refused, so a value given is one that is not empty.
bool TakeValue(const std::u16string& option, const std::u16string& value,
               Options* options, std::u16string* error) {
  PlanRequest* request = &options->request;
  if (option == u"--registry" || option == u"--expect" ||
      option == u"--trust") {
    // One reference stands for whichever of the three files is meant, so the test for a second one
    // and the assignment are written once.
    std::u16string& file = option == u"--registry" ? request->registryFile
                           : option == u"--expect" ? request->expectFile
                                                   : request->trustFile;
    if (!Once(!file.empty(), option, error)) return false;
    file = value;
    return true;
  }
  if (option == u"--format") {
    if (!Once(options->formatGiven, u"--format or --json", error)) return false;
    options->formatGiven = true;
    if (value == u"text" || value == u"json" || value == u"sarif") {
      options->format = value == u"text"   ? Format::kText
                        : value == u"json" ? Format::kJson
                                           : Format::kSarif;
      return true;
    }
    *error = u"--format takes text, json or sarif, not " + value;
    return false;
  }
  if (option == u"--allow") {
    // No Once here: each --allow adds to the list.
    Allowance allowance;
    if (!ParseAllowance(value, &allowance, error)) return false;
    options->allowances.push_back(allowance);
    return true;
  }
  if (option == u"--exit-codes") {
    if (!Once(options->exitCodesGiven, option, error)) return false;
    if (value != u"msi") {
      *error = u"--exit-codes takes msi, not " + value;
      return false;
    }
    options->exitCodesGiven = true;
    options->msiCodes = true;
    return true;
  }
  // Only --windows is left: Parse passes on names from the table that take a value, and the others
  // returned above. 0 stands for not given.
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
  // Set by "--": from then on each argument is a package folder, so a folder whose name starts
  // with a dash can be named.
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::u16string& arg = args[i];
    // A lone "-" is too short to be an option and is taken as the package folder.
    const bool isOption =
        !optionsEnded && ((arg.size() > 1 && arg[0] == u'-') || arg == u"/?");
    if (!isOption) {
      // An empty package means none given yet, which is why an empty argument is refused below:
      // stored, it would look like no argument and let a second folder through.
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
    const OptionSpec* spec = FindOption(arg);
    // Tested before the null spec, as "--" is not in the table. A second "--" does not get here:
    // it is a package by then.
    if (arg == u"--") {
      optionsEnded = true;
    } else if (arg == u"--help" || arg == u"-h" || arg == u"/?") {
      // Parsing goes on, so a mistake elsewhere on the command line is still refused, and the help
      // is not shown.
      options->help = true;
    } else if (spec == nullptr) {
      *error = u"unknown option " + arg;
      return false;
    } else if (arg == u"--json") {
      if (!Once(options->formatGiven, u"--format or --json", error)) {
        return false;
      }
      options->formatGiven = true;
      options->format = Format::kJson;
    } else if (spec->value == nullptr) {
      // --help and --json were caught above, so of the options without a value only these three
      // remain.
      flag = arg == u"--version" ? &options->version
             : arg == u"--check" ? &options->check
                                 : &options->verify;
    } else {
      // A value that looks like an option is the next option, not a value.
      if (i + 1 >= args.size() || args[i + 1].empty() ||
          (args[i + 1].size() > 1 && args[i + 1][0] == u'-')) {
        *error = arg + u" needs a value";
        return false;
      }
      // The increment uses up the value, so the loop does not read it again as a package folder.
      if (!TakeValue(arg, args[++i], options, error)) return false;
    }
    if (flag != nullptr) {
      if (!Once(*flag, arg, error)) return false;
      *flag = true;
    }
  }
  // The combinations are checked after the loop, when all options are known, so their order on the
  // command line does not matter.
  if (options->check && options->verify) {
    *error = u"--check and --verify each set the exit status: give one";
    return false;
  }
  if (options->verify && options->format == Format::kSarif) {
    *error = u"--format sarif is of findings: --verify answers in text or json";
    return false;
  }
  if (options->exitCodesGiven && !options->verify) {
    *error = u"--exit-codes goes with --verify";
    return false;
  }
  if (!options->request.expectFile.empty() && !options->verify &&
      !options->check) {
    *error = u"--expect goes with --verify or --check";
    return false;
  }
  if (options->request.windows != 0 && options->request.registryFile.empty()) {
    *error = u"--windows goes with --registry: live, Windows says it";
    return false;
  }
  // Without a registry of its own, --check lints the package alone.
  if (options->request.registryFile.empty() &&
      !platform::HasMachineRegistry() && !options->help && !options->version) {
    // --help and --version were let past, as they read no registry. --verify is refused here like
    // a plain run, since it excludes --check.
    if (!options->check) {
      *error =
          u"this system has no registry of its own: give --registry FILE (or "
          u"--check, for the package alone)";
      return false;
    }
    options->request.packageOnly = true;
  }
  return true;
}

// The status of a refusal: 2, or, where Windows Installer's codes were
// asked for, 1603 (did not take or cannot be told), since no engine's table
// holds 2. Asked for is "--exit-codes msi" before any "--", however the rest
// of the command line is wrong.
int RefusalStatus(const std::vector<std::u16string>& args) {
  // Reads the raw arguments, because Parse may stop at a mistake before it reaches the option.
  // "--exit-codes msi --bogus" gives 1603, "-- --exit-codes msi" gives 2. Comparing i + 1 with the
  // size keeps args[i + 1] in range and ends at once on an empty list.
  for (std::size_t i = 0; i + 1 < args.size() && args[i] != u"--"; ++i) {
    if (args[i] == u"--exit-codes" && args[i + 1] == u"msi") return 1603;
  }
  return 2;
}

// Messages name what the command line and the files gave, shown as the
// table shows text.
int Fail(const std::u16string& message, int status) {
  // Used for a wrong command line, hence the usage after the message; when MakePlan fails,
  // PreviewMain writes the error without it.
  platform::WriteStandardError(u"PatchPreview: " + Shown(message) + u"\n" +
                               Usage());
  return status;
}

// Accepted findings fail nothing.
int CheckStatus(const Options& options, const Plan& plan) {
  return options.check && CountUnaccepted(plan) > 0 ? 1 : 0;
}

// "3 findings", and how many of them are accepted.
std::u16string FindingCount(const Plan& plan) {
  // The leading number counts only what is not accepted: three findings of which one is accepted
  // give "2 findings, 1 accepted (--allow)".
  const std::size_t open = CountUnaccepted(plan);
  const std::size_t accepted = plan.findings.size() - open;
  return Decimal(static_cast<long long>(open)) +
         (open == 1 ? u" finding" : u" findings") +
         (accepted > 0 ? u", " + Decimal(static_cast<long long>(accepted)) +
                             u" accepted (--allow)"
                       : u"") +
         u"\n";
}

// The output, then status; a plan that could not be written is no answer,
// so a failed write gives the refusal's status, said on the standard error.
int Output(const std::u16string& text, int status, int refused) {
  if (platform::WriteStandardOutput(text)) return status;
  platform::WriteStandardError(
      u"PatchPreview: the output cannot be written (a full disk, or a "
      u"closed standard output)\n");
  return refused;
}

}  // namespace

int PreviewMain(const std::vector<std::u16string>& args) {
  // Worked out before Parse, whose own refusal already needs it; later failures of the plan or the
  // output use the same status.
  const int refused = RefusalStatus(args);
  Options options;
  std::u16string error;
  if (!Parse(args, &options, &error)) return Fail(error, refused);
  // Help wins over the version when both are given, and both return before a plan is made.
  if (options.help) {
    return Output(Usage() + u"\n" + Help(), 0, refused);
  }
  if (options.version) {
    return Output(u"PatchPreview " + Widened(kPreviewVersion) + u"\n", 0,
                  refused);
  }
  Plan plan;
  // Filled for --verify alone; otherwise MakePlan is passed null in its place.
  MachineState machine;
  if (!MakePlan(options.request, &plan, options.verify ? &machine : nullptr,
                &error)) {
    platform::WriteStandardError(u"PatchPreview: " + Shown(error) + u"\n");
    return refused;
  }
  // Comes before Verify, CheckStatus and the output, which work on the plan as the allowances
  // leave it; done later, accepted findings would still fail --check.
  ApplyAllowances(options.allowances, &plan);
  if (options.verify) {
    const Verification verification =
        Verify(plan, machine,
               options.msiCodes ? ExitCodes::kMsi : ExitCodes::kPreview);
    // Two formats are enough here, as Parse refuses SARIF with --verify. The exit code is the
    // verification's own, not CheckStatus's.
    return Output(options.format == Format::kJson
                      ? RenderJson(plan, &verification)
                      : RenderVerifyTable(plan, verification),
                  verification.exitCode, refused);
  }
  const int status = CheckStatus(options, plan);
  if (options.format == Format::kJson) {
    return Output(RenderJson(plan), status, refused);
  }
  if (options.format == Format::kSarif) {
    return Output(RenderSarif(plan), status, refused);
  }
  std::u16string table = RenderTable(plan);
  // The count goes below the table only; after a JSON or SARIF document it would break the syntax.
  if (options.check) table += u"\n" + FindingCount(plan);
  return Output(table, status, refused);
}
