// A plan as people read it, and as one JSON document for programs. The JSON
// names are stable within schema_version 1: fields may be added, none
// renamed.

#include "preview/report.h"

#include <cstdio>

#include "platform/platform.h"
#include "preview/json.h"
#include "preview/records.h"
#include "preview/registry_snapshot.h"
#include "preview/volume.h"
#include "preview/words.h"
#include "probe/registry_reader.h"
#include "probe/suite.h"

namespace {

using json::Json;
using json::JsonArray;

// Turns a finished Plan, and a Verification where there is one, into text, changing neither.
// RenderTable and RenderVerifyTable both begin with Header and add lines from helpers such as
// ReadLine and FindingLines. RenderJson joins the results of the Json overloads, with JsonEach
// choosing the overload by element type. Verdict words and machine names are shared by both forms,
// so a change to one of them reaches people and programs alike. An empty plan.registry means that
// the package was looked at alone: the table then stops after the findings, and the document
// writes null for the edition and the Windows.
std::u16string Padded(std::u16string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), u' ');
  return s;
}

// Why a value could not be read, in the words of its answer.
std::u16string Absent(const PlanRead& read) {
  switch (read.answer) {
    case ReadAnswer::kRead:
    case ReadAnswer::kAbsent:
      // A plain absence needs no explanation, so it takes the bare word at the end. ReadLine does
      // not come here for kRead.
      break;
    case ReadAnswer::kDenied:
      return u"absent (access denied)";
    case ReadAnswer::kTooLong:
      return u"absent (more than " + Decimal(kValueReadBytes) + u" bytes)";
    case ReadAnswer::kNotInExport:
      return u"not in the export";
    case ReadAnswer::kFailed:
      return u"absent (status " + Decimal(read.status) + u")";
  }
  return u"absent";
}

// One read on one line: view, key and value name, then either the data in quotes after an equals
// sign or, after a colon, why there is none. An empty value that was read thus shows as = "" and
// cannot be taken for an absent one.
std::u16string ReadLine(const PlanRead& read) {
  std::u16string line = Decimal(read.view) + u"-bit  " + Shown(read.key) +
                        u"  " + Shown(read.value);
  return line + (read.answer == ReadAnswer::kRead
                     ? u" = \"" + Shown(read.data) + u"\""
                     : u": " + Absent(read));
}

// A read's answer as the JSON names it.
const char16_t* AnswerName(ReadAnswer answer) {
  switch (answer) {
    case ReadAnswer::kRead:
      return u"read";
    case ReadAnswer::kAbsent:
      return u"absent";
    case ReadAnswer::kDenied:
      return u"denied";
    case ReadAnswer::kTooLong:
      return u"too_long";
    case ReadAnswer::kNotInExport:
      return u"not_in_export";
    case ReadAnswer::kFailed:
      break;
  }
  return u"failed";
}

// A read's "status" and "answer" fields: Windows' status, or -1 where the
// export holds no such key, as the document has always said it.
std::u16string JsonAnswer(const PlanRead& read) {
  // A ReadResult carries status 0 for a key that the export does not cover, which in the document
  // would look like success; -1 keeps the two apart.
  const long status =
      read.answer == ReadAnswer::kNotInExport ? -1 : read.status;
  return u"\"status\": " + Decimal(status) + u", \"answer\": \"" +
         AnswerName(read.answer) + u"\"";
}

// The names of the machines that Windows runs on, as the text and the JSON
// say them.
struct MachineName {
  std::uint16_t machine;
  const char16_t* name;
};
// NativeMachine searches this table for both the text and the JSON. A machine that is not listed
// is given by number, so adding a row changes the "native_machine" that programs see for it from
// the number to the name.
const MachineName kMachineNames[] = {
    {platform::kMachineI386, u"x86"},
    {platform::kMachineAmd64, u"x64"},
    {platform::kMachineArm64, u"ARM64"},
};

// The native machine's name; its IMAGE_FILE_MACHINE number for another one,
// and empty where it is not known (from an export).
std::u16string NativeMachine(const Plan& plan) {
  if (plan.nativeMachine == 0) return u"";
  for (const MachineName& m : kMachineNames) {
    if (m.machine == plan.nativeMachine) return m.name;
  }
  // "0x", four digits and the closing null take 7 of the 8 characters for a 16-bit number;
  // snprintf would cut a longer one short rather than write past the end.
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", unsigned{plan.nativeMachine});
  return Widened(hex);
}

// A negative session number means that the session is not known; the JSON writes null for the same
// case.
std::u16string Session(const MainProcess& p) {
  return u"process " + Decimal(p.processId) + u", session " +
         (p.session < 0 ? std::u16string(u"unknown") : Decimal(p.session));
}

// Decides in two steps: whether the application runs at all, then whether it can be stopped.
// mainStoppable is looked at only when mainRunning is kYes, so its value does not matter in the
// other cases.
std::u16string MainApplication(const Plan& plan) {
  const std::u16string main = kMainApplicationName;
  if (plan.mainRunning == Tristate::kUnknown) {
    // The same kUnknown has two causes, and only the kind of registry tells them apart: on the
    // live machine the process list could not be had, while for an export nobody looked.
    return plan.registry == u"live"
               ? u"unknown: the list of processes cannot be had"
               : u"not checked (the registry is an export)";
  }
  if (plan.mainRunning == Tristate::kNo) return main + u" is not running";
  std::u16string out;
  switch (plan.mainStoppable) {
    case Tristate::kYes:
      out = main + u" is running: the launcher would stop it";
      break;
    case Tristate::kNo:
      out = main +
            u" is running and cannot be stopped: the launcher would show "
            u"its warning and do nothing else";
      break;
    case Tristate::kUnknown:
      out = main +
            u" is running; whether the launcher could stop it is unknown: it "
            u"may not be opened without elevation, and the launcher runs as "
            u"administrator";
      break;
  }
  // The order of mainProcesses matters: element 0 is named as the one that the launcher stops, and
  // those from index 1 on as the ones that go on running. With three processes, the first is named
  // in the sentence and two lines follow. The blanks after each line break put the text under the
  // column that Header's labels leave.
  if (plan.mainProcesses.size() > 1) {
    out += u"\n                  it runs " +
           Decimal(static_cast<long long>(plan.mainProcesses.size())) +
           u" times; the launcher stops only the first (" +
           Session(plan.mainProcesses[0]) +
           u"), and the patches run while the others run:";
    for (std::size_t i = 1; i < plan.mainProcesses.size(); ++i) {
      out += u"\n                  " + Session(plan.mainProcesses[i]);
    }
  }
  return out;
}

std::u16string Elevated(Tristate elevated) {
  switch (elevated) {
    case Tristate::kYes:
      return u"yes";
    case Tristate::kNo:
      return u"no: this preview runs as the user, the launcher as "
             u"administrator; what only an administrator may read is shown "
             u"as unknown";
    case Tristate::kUnknown:
      break;
  }
  return u"cannot be told";
}

// --- JSON ---------------------------------------------------------------

std::u16string Json(bool b) { return b ? u"true" : u"false"; }

// Three states become true, false or null. The comparison yields a bool, so the inner call goes to
// the bool overload and not back into this one.
std::u16string Json(Tristate t) {
  return t == Tristate::kUnknown ? u"null" : Json(t == Tristate::kYes);
}

// A text, or null where it is empty.
std::u16string JsonOrNull(const std::u16string& s) {
  return s.empty() ? u"null" : Json(s);
}

// "data" is null unless the read succeeded, so a value that is there but empty stays an empty
// string and differs from one that could not be read; "status" and "answer" then say why.
std::u16string Json(const std::vector<PlanRead>& reads) {
  return JsonArray(reads, [](const PlanRead& r) {
    return u"{\"view\": " + Decimal(r.view) + u", \"key\": " + Json(r.key) +
           u", \"value\": " + Json(r.value) + u", \"data\": " +
           (r.answer == ReadAnswer::kRead ? Json(r.data) : u"null") + u", " +
           JsonAnswer(r) + u"}";
  });
}

std::u16string Json(const MainProcess& p) {
  return u"{\"process_id\": " + Decimal(p.processId) + u", \"session\": " +
         (p.session < 0 ? u"null" : Decimal(p.session)) + u"}";
}

// "run" is null where the plan cannot decide, whatever p.run holds then, so a program must not
// take null for false. In the same way "changed_by" is null unless the patch may change, and the
// text in p.changedBy is not written.
std::u16string Json(const PlanPatch& p) {
  return u"{\"path\": " + Json(p.path) + u", \"run\": " +
         (p.unknown ? u"null" : Json(p.run)) + u", \"rule\": " +
         JsonOrNull(p.rule) + u", \"reads\": " + Json(p.reads) +
         u", \"reason\": " + Json(p.reason) + u", \"may_change\": " +
         Json(p.mayChange) + u", \"changed_by\": " +
         (p.mayChange ? Json(p.changedBy) : u"null") + u"}";
}

// "allowed_by" is null for a finding that still counts, and names the --allow entry for one that
// was accepted. Both kinds stand in the same array, while FindingLines separates them.
std::u16string Json(const Finding& f) {
  return u"{\"code\": " + Json(Widened(NameOf(f.code))) + u", \"path\": " +
         Json(f.path) + u", \"message\": " + Json(f.message) +
         u", \"allowed_by\": " + JsonOrNull(f.allowedBy) + u"}";
}

// --- Signatures ------------------------------------------------------------

using platform::SignatureChain;
using platform::SignatureIntegrity;
using platform::SignatureTimestamp;

// Word has one overload for each kind of verdict, and Verdict and VerdictLines both call it. The
// words are therefore also the "verdict" values of the document: rewording one for readers changes
// what programs compare with.
const char16_t* Word(SignatureIntegrity v) {
  switch (v) {
    case SignatureIntegrity::kIntact:
      return u"intact";
    case SignatureIntegrity::kTampered:
      return u"tampered";
    case SignatureIntegrity::kCannotCheck:
      break;
  }
  return u"cannot be checked";
}

const char16_t* Word(SignatureChain v) {
  switch (v) {
    case SignatureChain::kTrusted:
      return u"trusted";
    case SignatureChain::kUntrusted:
      return u"not trusted";
    case SignatureChain::kNotChecked:
      break;
  }
  return u"not checked";
}

const char16_t* Word(SignatureTimestamp v) {
  switch (v) {
    case SignatureTimestamp::kVerified:
      return u"verified";
    case SignatureTimestamp::kAbsent:
      return u"absent";
    case SignatureTimestamp::kBad:
      return u"bad";
    case SignatureTimestamp::kUntrusted:
      return u"not trusted";
    case SignatureTimestamp::kNotChecked:
      break;
  }
  return u"not checked";
}

// A verdict and its reason: {"verdict": ..., "detail": ...}.
template <typename V>
std::u16string Verdict(V v, const std::u16string& detail) {
  // The word is wrapped in a std::u16string on purpose: a bare character pointer converts to bool
  // more readily than to a string class, so Json(bool) could be chosen and write true instead of
  // the word.
  return u"{\"verdict\": " + Json(std::u16string(Word(v))) + u", \"detail\": " +
         JsonOrNull(detail) + u"}";
}

// "digest" holds the verdict on integrity, while the name of the algorithm stands apart in
// "digest_algorithm". Texts that are empty, such as an unknown signer, become null.
std::u16string Json(const platform::SignatureCheck& c) {
  return u"{\"digest_algorithm\": " + JsonOrNull(c.digestName) +
         u", \"signer\": " + JsonOrNull(c.signer) + u", \"signer_expires\": " +
         JsonOrNull(c.signerExpires) + u", \"digest\": " +
         Verdict(c.integrity, c.integrityDetail) + u", \"chain\": " +
         Verdict(c.chain, c.chainDetail) + u", \"timestamp\": " +
         Verdict(c.timestamp, c.timestampDetail) + u"}";
}

// The lambda is needed because the bare name Json stands for a whole set of overloads and cannot
// be passed as one function; the parameter type picks the right one.
std::u16string Json(const SignatureReport& r) {
  return u"{\"path\": " + Json(r.path) + u", \"signatures\": " +
         JsonArray(r.checks,
                   [](const platform::SignatureCheck& c) { return Json(c); }) +
         u"}";
}

// The three verdicts of one signature, for the table.
std::u16string VerdictLines(const platform::SignatureCheck& c,
                            const std::u16string& indent) {
  // Builds one row, and leaves out the colon where there is no detail. The labels passed in are
  // all eleven units long, so the verdict words line up below each other.
  const auto line = [&](const char16_t* what, const char16_t* word,
                        const std::u16string& detail) {
    return indent + what + word +
           (detail.empty() ? u"" : u": " + Shown(detail)) + u"\n";
  };
  // Where the signature has no timestamp, the check's own detail gives way to what that means for
  // it, with the expiry date of the signer's certificate if it is known.
  std::u16string timestamp = c.timestampDetail;
  if (c.timestamp == SignatureTimestamp::kAbsent) {
    timestamp = u"the signature ends with its certificate" +
                (c.signerExpires.empty() ? u"" : u", on " + c.signerExpires);
  }
  // For a chain that was not checked, the option that would have it checked replaces the detail;
  // only the table does so, the JSON keeps chainDetail.
  const std::u16string chain =
      c.chain == SignatureChain::kNotChecked ? u"give --trust" : c.chainDetail;
  // The separator is written only between two texts that are both there: a name "A" and a detail
  // "b" give "A; b", a name alone gives "A", and a detail alone gives "b".
  const std::u16string digest =
      c.digestName.empty() || c.integrityDetail.empty()
          ? c.digestName + c.integrityDetail
          : c.digestName + u"; " + c.integrityDetail;
  return line(u"digest     ", Word(c.integrity), digest) +
         line(u"chain      ", Word(c.chain), chain) +
         line(u"timestamp  ", Word(c.timestamp), timestamp);
}

// Empty without signatures, heading included, so FindingLines can append the result without asking
// first.
std::u16string SignatureLines(const Plan& plan) {
  if (plan.signatures.empty()) return u"";
  std::u16string out =
      u"\nSignatures, as checked here" +
      (plan.trustFile.empty()
           ? std::u16string(u" (no --trust: chains not checked)")
           : u" against " + Shown(plan.trustFile) + u" (" +
                 Decimal(static_cast<long long>(plan.trustCount)) +
                 (plan.trustCount == 1 ? u" certificate)"
                                       : u" certificates)")) +
      u":\n";
  for (const SignatureReport& r : plan.signatures) {
    // The first check of a file is shown as its own signature and those after it as nested, so the
    // order of r.checks carries meaning. A report without checks adds no line.
    for (std::size_t i = 0; i < r.checks.size(); ++i) {
      const platform::SignatureCheck& c = r.checks[i];
      out += u"  " + Shown(r.path) + (i > 0 ? u", nested signature" : u"") +
             (c.signer.empty() ? u"" : u", signed by " + Shown(c.signer)) +
             u"\n" + VerdictLines(c, u"      ");
    }
  }
  return out;
}

std::u16string Json(const VerifyFailure& f) {
  return u"{\"code\": " + Json(Widened(NameOf(f.code))) + u", \"path\": " +
         JsonOrNull(f.path) + u", \"reason\": " + Json(f.reason) +
         u", \"reads\": " + Json(f.reads) + u"}";
}

std::u16string Json(const RestartSource& s) {
  return u"{\"name\": " + Json(s.name) + u", \"pending\": " + Json(s.pending) +
         u"}";
}

// Null has a meaning on each side: in "expected" that the record should not be there, in "found"
// that nothing was read, for whatever reason. Two nulls therefore do not prove a match, since the
// read may have been denied; "answer" tells the reason and "as_expected" the result.
std::u16string Json(const ExpectedRecord& r) {
  const bool found = r.found.answer == ReadAnswer::kRead;
  return u"{\"key\": " + Json(r.key) + u", \"value\": " + Json(r.value) +
         u", \"expected\": " +
         (r.absent ? u"null" : Json(DataText(true, r.type, r.data))) +
         u", \"found\": " +
         (found ? Json(DataText(true, r.foundType, r.foundData, r.foundSize))
                : u"null") +
         u", " + JsonAnswer(r.found) + u", \"as_expected\": " +
         Json(HoldsAsExpected(r)) + u"}";
}

// Each element as its own Json() writes it.
template <typename T>
std::u16string JsonEach(const std::vector<T>& list) {
  // An overload of Json in this unnamed namespace must be declared above this template to be used
  // by it: one declared further down is not found when the template is instantiated. A new element
  // type therefore needs its overload before this point.
  return JsonArray(list, [](const T& item) { return Json(item); });
}

// The restart state is an object with the overall answer and each source's own, so a source that
// could not be read stays visible as null even when another one settles the answer.
std::u16string Json(const Verification& v) {
  return u"{\"took\": " + Json(v.took) + u", \"exit_code\": " +
         Decimal(v.exitCode) + u", \"reasons\": " + JsonEach(v.failures) +
         u", \"not_verifiable\": " + JsonEach(v.notVerifiable) +
         u", \"noted\": " + JsonEach(v.noted) + u", \"expect_file\": " +
         JsonOrNull(v.machine.expectFile) + u", \"expected\": " +
         JsonEach(v.machine.expected) +
         u", \"restart_pending\": {\"pending\": " + Json(v.restartPending) +
         u", \"sources\": " + JsonEach(v.machine.restart) + u"}}";
}

// Paths up to this many units stand in a column, their reasons beside them.
constexpr std::size_t kPathColumn = 40;

// The patch that may change the records of every gated patch, when there is
// one and more than one gated patch: said once, not on each line.
std::u16string ChangedByAll(const Plan& plan) {
  std::u16string by;
  int gated = 0;
  for (const PlanPatch& p : plan.patches) {
    if (!p.gated) continue;
    ++gated;
    // One gated patch that is not affected, or that names another patch than those before it, ends
    // the search with an empty text, and RenderTable then puts the remark on the single lines.
    // Three gated patches that all name "a" give "a"; if the third names "b", the result is empty.
    if (!p.mayChange || (!by.empty() && p.changedBy != by)) return u"";
    by = p.changedBy;
  }
  return gated > 1 ? by : u"";
}

// The order of the tests matters. An edition that cannot be known comes first, because a missing
// record proves nothing then; next the record that was read, then one too long for the launcher,
// and only what is left counts as no record. plan.edition is filled in each case, even as the
// fallback.
std::u16string EditionLine(const Plan& plan) {
  if (EditionUnknown(plan)) {
    return u"unknown: " + Shown(EditionUnknownReason(plan)) + u" (here: " +
           plan.edition + u")";
  }
  if (HasInstallRecord(plan))
    return plan.edition + u", from the install record";
  if (InstallRecordTooLong(plan)) {
    return plan.edition + u": the install record holds more than the " +
           Decimal(kValueReadBytes) +
           u" bytes the launcher reads, so it counts as absent; the launcher "
           u"falls back to " +
           plan.edition;
  }
  return plan.edition +
         u": no install record in either view, so the suite seems not to be "
         u"installed; the launcher falls back to " +
         plan.edition;
}

// An empty folder means that no scan changed the current one, and has to be ruled out first. The
// Windows folder case comes next, because there plan.startFolder is where the scans end but not
// where the patches start.
std::u16string StartFolder(const Plan& plan) {
  if (plan.startFolder.empty()) {
    return u"the folder the launcher was started from (it searched none)";
  }
  if (PatchesStartInWindowsFolder(plan)) {
    return u"the Windows folder: the scans leave " + Shown(plan.startFolder) +
           u" current, but Windows' cmd takes no network folder as its "
           u"current one and starts each patch in the Windows folder";
  }
  return Shown(plan.startFolder) +
         u"  (the last folder searched: a patch that opens files beside "
         u"itself by a relative path will not find them)";
}

// The lines that say which package, registry and machine a report is of.
std::u16string Header(const Plan& plan) {
  std::u16string out;
  out += u"Package           " + Shown(plan.package) + u"\n";
  // What follows describes a machine, so nothing of it applies to a package looked at alone.
  // RenderTable makes the same test right after calling this.
  if (plan.registry.empty()) {
    return out +
           u"Registry          none: the package alone, with no machine to "
           u"plan for\n";
  }
  const std::u16string native = NativeMachine(plan);
  out += u"Registry          " + Shown(plan.registry) + u", " +
         (plan.windows64 ? u"64" : u"32") + u"-bit Windows" +
         (native.empty() ? u"" : u" on " + native) + u"\n";
  if (!plan.machine.empty()) {
    out += u"Machine           " + Shown(plan.machine) + u"\n";
  }
  if (plan.registry == u"live") {
    out += u"Elevated          " + Elevated(plan.elevated) + u"\n";
  }
  out += u"Main application  " + MainApplication(plan) + u"\n";
  return out;
}

// Whether a restart is pending, and which sources say so, or cannot be
// read: those that answer as the verification does.
std::u16string RestartLine(const Verification& v) {
  std::u16string named;
  for (const RestartSource& s : v.machine.restart) {
    // Only sources that share the overall answer are named. If one source says yes and another
    // cannot be read, with an overall yes, the line names the first alone. For kNo the names are
    // gathered but not used.
    if (s.pending == v.restartPending) {
      named += (named.empty() ? u"" : u", ") + s.name;
    }
  }
  switch (v.restartPending) {
    case Tristate::kYes:
      return u"pending (" + named + u")";
    case Tristate::kUnknown:
      return u"unknown: " + named + u" cannot be read here";
    case Tristate::kNo:
      break;
  }
  return u"none pending";
}

}  // namespace

// The findings, those accepted apart, the signatures checked here, and the
// notes beside them.
std::u16string FindingLines(const Plan& plan) {
  // Accepted findings are gathered apart while the loop runs and appended after the others, each
  // group keeping the plan's order.
  std::u16string out = u"\nFindings:\n", accepted;
  bool any = false;
  for (const Finding& f : plan.findings) {
    const std::u16string lines =
        u"  " + Widened(NameOf(f.code)) + u"  " +
        (f.path.empty() ? u"(the package)" : Shown(f.path)) + u"\n      " +
        Shown(f.message) + u"\n";
    if (f.allowedBy.empty()) {
      out += lines;
      any = true;
    } else {
      accepted +=
          lines + u"      accepted: --allow " + Shown(f.allowedBy) + u"\n";
    }
  }
  // "none" speaks of findings that still count: if every finding was accepted, the table says none
  // here and lists them below.
  if (!any) out += u"  none\n";
  if (!accepted.empty()) {
    out += u"\nAccepted (--allow: shown, failing nothing):\n" + accepted;
  }
  out += SignatureLines(plan);
  if (!plan.notes.empty()) out += u"\nNotes:\n";
  for (const std::u16string& note : plan.notes) {
    out += u"  " + Shown(note) + u"\n";
  }
  return out;
}

// Each patch takes one line with its number, its decision, its path and its reason; the rule, the
// reads behind it and a warning that it may change follow, indented. The findings come last.
std::u16string RenderTable(const Plan& plan) {
  std::u16string out = Header(plan);
  if (plan.registry.empty()) return out + FindingLines(plan);
  out += u"Edition           " + EditionLine(plan) + u":\n";
  for (const PlanRead& read : plan.editionReads) {
    out += u"                  " + ReadLine(read) + u"\n";
  }
  out += u"Patches start in  " + StartFolder(plan) + u"\n";
  out += u"\nPatches, in the order the launcher runs them:\n";
  if (plan.patches.empty()) out += u"  none: the launcher would run nothing\n";
  const std::u16string changedByAll = ChangedByAll(plan);
  if (!changedByAll.empty()) {
    out += u"  Every gated patch is decided on today's registry, and " +
           Shown(changedByAll) +
           u" runs before them all and may change their records.\n";
  }
  // A longer path puts its reason on a line of its own, so that one long
  // path does not push every reason out of sight.
  std::size_t width = 0;
  // Measures the text as Shown prints it, not the raw path. With printed paths of 12, 25 and 60
  // units, width becomes 25: the first is padded to that, and the third is over kPathColumn and
  // does not count. A path of exactly 40 still fits the column.
  for (const PlanPatch& p : plan.patches) {
    const std::size_t n = Shown(p.path).size();
    if (n <= kPathColumn) width = std::max(width, n);
  }
  const std::u16string indent(12, u' ');
  for (std::size_t i = 0; i < plan.patches.size(); ++i) {
    const PlanPatch& p = plan.patches[i];
    const std::u16string path = Shown(p.path);
    // The number is padded to six units and each decision word is six long, which makes the 12 of
    // indent, so the lines below start under the path. Changing one of these widths means changing
    // the others. p.unknown is tested before p.run, which says nothing when the first is set.
    out += Padded(u"  " + Decimal(static_cast<long long>(i + 1)) + u".", 6) +
           (p.unknown ? u"?     "
            : p.run   ? u"run   "
                      : u"skip  ") +
           (path.size() <= kPathColumn ? Padded(path, width) + u"  "
                                       : path + u"\n" + indent) +
           Shown(p.reason) + u"\n";
    // A rule is shown only together with reads that it led to; the JSON gives the rule in either
    // case.
    if (!p.rule.empty() && !p.reads.empty()) {
      out += indent + u"rule " + Shown(p.rule) + u"\n";
    }
    for (const PlanRead& read : p.reads) out += indent + ReadLine(read) + u"\n";
    // Left out when the remark above the list has already said it for all gated patches.
    if (p.mayChange && changedByAll.empty()) {
      out += indent + u"may change: decided on today's registry, and " +
             Shown(p.changedBy) +
             u" runs before it and may change the record\n";
    }
  }
  return out + FindingLines(plan);
}

std::u16string JsonString(const std::u16string& s) { return Json(s); }

// Builds the document from left to right, each piece after the first bringing its own leading
// comma. verification may be null, and the "verify" field is then missing altogether instead of
// being null.
std::u16string RenderJson(const Plan& plan, const Verification* verification) {
  std::u16string out =
      u"{\"schema_version\": 1, \"package\": " + Json(plan.package) +
      u", \"registry\": " + JsonOrNull(plan.registry) + u", \"machine\": " +
      JsonOrNull(plan.machine) + u", \"windows64\": " +
      (plan.registry.empty() ? u"null" : Json(plan.windows64)) +
      u", \"native_machine\": " + JsonOrNull(NativeMachine(plan)) +
      u", \"elevated\": " + Json(plan.elevated) +
      u", \"main_application\": {\"running\": " + Json(plan.mainRunning) +
      u", \"stoppable\": " + Json(plan.mainStoppable) + u", \"processes\": " +
      JsonEach(plan.mainProcesses) + u"}";
  // Without a registry the whole object is null, so a program must test for that before it reads
  // "name". With one, "name" is filled even when "unknown" is true and is then not a finding about
  // the machine.
  out += u", \"edition\": " +
         (plan.registry.empty()
              ? u"null"
              : u"{\"name\": " + Json(plan.edition) + u", \"unknown\": " +
                    Json(EditionUnknown(plan)) + u", \"reads\": " +
                    Json(plan.editionReads) + u"}");
  out += u", \"patches\": " + JsonEach(plan.patches);
  out += u", \"start_folder\": " + JsonOrNull(plan.startFolder);
  out += u", \"starts_in_windows_folder\": " +
         Json(PatchesStartInWindowsFolder(plan));
  out += u", \"unreached\": " + JsonEach(plan.unreached);
  out += u", \"findings\": " + JsonEach(plan.findings);
  out += u", \"notes\": " + JsonEach(plan.notes);
  out +=
      u", \"trust\": " +
      (plan.trustFile.empty()
           ? u"null"
           : u"{\"file\": " + Json(plan.trustFile) + u", \"certificates\": " +
                 Decimal(static_cast<long long>(plan.trustCount)) + u"}");
  out += u", \"signatures\": " + JsonEach(plan.signatures);
  if (verification != nullptr) {
    out += u", \"verify\": " + Json(*verification);
  }
  return out + u"}\n";
}

// Gives the verdict first, then each reason with the reads that support it, and after that the
// restart state and what the verdict cannot cover. It does not print the plan's patches.
std::u16string RenderVerifyTable(const Plan& plan, const Verification& v) {
  std::u16string out = Header(plan);
  out += u"Verify            " +
         (v.took ? std::u16string(u"took: the package needs nothing more on "
                                  u"this machine, as far as the registry "
                                  u"shows")
                 : u"did not take: " +
                       Decimal(static_cast<long long>(v.failures.size())) +
                       (v.failures.size() == 1 ? u" reason" : u" reasons")) +
         u"\n";
  for (const VerifyFailure& f : v.failures) {
    out += u"  " + (f.path.empty() ? u"" : Shown(f.path) + u"  ") +
           Shown(f.reason) + u"\n";
    for (const PlanRead& read : f.reads) {
      out += u"      " + ReadLine(read) + u"\n";
    }
    // Why the launcher collects nothing is in the findings.
    if (f.code == Code::kNothingCollected) {
      // Each finding of the plan is repeated under this reason, the accepted ones too, as
      // allowedBy is not looked at. This table does not call FindingLines, so they would not be
      // seen otherwise.
      for (const Finding& finding : plan.findings) {
        out += u"      " + Widened(NameOf(finding.code)) + u"  " +
               (finding.path.empty() ? u"(the package)" : Shown(finding.path)) +
               u": " + Shown(finding.message) + u"\n";
      }
    }
  }
  for (const std::u16string& note : v.noted) {
    out += u"Noted             " + Shown(note) + u"\n";
  }
  out += u"Restart           " + RestartLine(v) + u"\n";
  const MachineState& machine = v.machine;
  if (!machine.expectFile.empty()) {
    out += u"Expected records  " +
           Decimal(static_cast<long long>(machine.expected.size())) +
           u" from " + Shown(machine.expectFile) + u", each checked\n";
  }
  // Limits what "took" says: without an --expect file, patches that always run are not covered by
  // it, and the sentence changes accordingly. The paths follow, one to a line.
  if (!v.notVerifiable.empty()) {
    out +=
        u"Not verifiable    patches that always run leave no record that "
        u"the launcher reads" +
        std::u16string(machine.expectFile.empty()
                           ? u", and no --expect file says what they leave: "
                             u"\"took\" means that every record the "
                             u"launcher reads is in place"
                           : u"; the --expect file says what they leave") +
        u":\n";
    for (const std::u16string& path : v.notVerifiable) {
      out += u"  " + Shown(path) + u"\n";
    }
  }
  // Printed as the verification set it, the same number as "exit_code" in the JSON; nothing here
  // works it out from v.took.
  out += u"Exit status       " + Decimal(v.exitCode) + u"\n";
  return out;
}
