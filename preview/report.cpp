// A plan as people read it, and as one JSON document for programs. The JSON
// names are stable within schema_version 1: fields may be added, none
// renamed.

#include "preview/report.h"

#include <cstdio>

#include "platform/platform.h"
#include "preview/records.h"
#include "preview/registry_snapshot.h"
#include "preview/volume.h"
#include "preview/words.h"
#include "probe/suite.h"

namespace {

std::u16string Padded(std::u16string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), u' ');
  return s;
}

// Why a value could not be read, in the words of its status.
std::u16string Absent(long status) {
  switch (status) {
    case platform::kErrorFileNotFound:
      return u"absent";
    case platform::kErrorAccessDenied:
      return u"absent (access denied)";
    case platform::kErrorMoreData:
      return u"absent (more than 260 bytes)";
    case kNotInExport:
      return u"not in the export";
    default:
      return u"absent (status " + Decimal(status) + u")";
  }
}

std::u16string ReadLine(const PlanRead& read) {
  std::u16string line = Decimal(read.view) + u"-bit  " + Shown(read.key) +
                        u"  " + Shown(read.value);
  return line + (read.status == platform::kErrorSuccess
                     ? u" = \"" + Shown(read.data) + u"\""
                     : u": " + Absent(read.status));
}

std::u16string Session(const MainProcess& p) {
  return u"process " + Decimal(p.processId) + u", session " +
         (p.session < 0 ? std::u16string(u"unknown") : Decimal(p.session));
}

std::u16string MainApplication(const Plan& plan) {
  const std::u16string main = kMainApplicationName;
  if (plan.mainRunning == Tristate::kUnknown) {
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

std::u16string Json(const std::u16string& s) {
  std::u16string out = u"\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (IsHighSurrogate(c) && i + 1 < s.size() &&
               IsLowSurrogate(s[i + 1])) {
      out += c;  // a whole pair: one character
      out += s[++i];
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      // A lone half has no UTF-8 form, and JSON readers refuse its escape.
      out += u'\uFFFD';
    } else if (IsControl(c)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += Widened(escape);
    } else {
      out += c;
    }
  }
  return out + u"\"";
}

std::u16string Json(bool b) { return b ? u"true" : u"false"; }

std::u16string Json(Tristate t) {
  return t == Tristate::kUnknown ? u"null" : Json(t == Tristate::kYes);
}

// A text, or null where it is empty.
std::u16string JsonOrNull(const std::u16string& s) {
  return s.empty() ? u"null" : Json(s);
}

// The items of list as one JSON array, each as element writes it.
template <typename T, typename Element>
std::u16string JsonArray(const std::vector<T>& list, Element element) {
  std::u16string out = u"[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    out += (i > 0 ? u", " : u"") + element(list[i]);
  }
  return out + u"]";
}

std::u16string Json(const std::vector<PlanRead>& reads) {
  return JsonArray(reads, [](const PlanRead& r) {
    return u"{\"view\": " + Decimal(r.view) + u", \"key\": " + Json(r.key) +
           u", \"value\": " + Json(r.value) + u", \"data\": " +
           (r.status == platform::kErrorSuccess ? Json(r.data) : u"null") +
           u", \"status\": " + Decimal(r.status) + u"}";
  });
}

std::u16string Json(const MainProcess& p) {
  return u"{\"process_id\": " + Decimal(p.processId) + u", \"session\": " +
         (p.session < 0 ? u"null" : Decimal(p.session)) + u"}";
}

std::u16string Json(const PlanPatch& p) {
  return u"{\"path\": " + Json(p.path) + u", \"run\": " +
         (p.unknown ? u"null" : Json(p.run)) + u", \"rule\": " +
         JsonOrNull(p.rule) + u", \"reads\": " + Json(p.reads) +
         u", \"reason\": " + Json(p.reason) + u", \"may_change\": " +
         Json(p.mayChange) + u", \"changed_by\": " +
         (p.mayChange ? Json(p.changedBy) : u"null") + u"}";
}

std::u16string Json(const Finding& f) {
  return u"{\"code\": " + Json(Widened(f.code)) + u", \"path\": " +
         Json(f.path) + u", \"message\": " + Json(f.message) + u"}";
}

std::u16string Json(const VerifyFailure& f) {
  return u"{\"code\": " + Json(Widened(f.code)) + u", \"path\": " +
         JsonOrNull(f.path) + u", \"reason\": " + Json(f.reason) +
         u", \"reads\": " + Json(f.reads) + u"}";
}

std::u16string Json(const RestartSource& s) {
  return u"{\"name\": " + Json(s.name) + u", \"pending\": " + Json(s.pending) +
         u"}";
}

std::u16string Json(const ExpectedRecord& r) {
  const bool found = r.found.status == platform::kErrorSuccess;
  return u"{\"key\": " + Json(r.key) + u", \"value\": " + Json(r.value) +
         u", \"expected\": " +
         (r.absent ? u"null" : Json(DataText(true, r.type, r.data))) +
         u", \"found\": " +
         (found ? Json(DataText(true, r.foundType, r.foundData)) : u"null") +
         u", \"status\": " + Decimal(r.found.status) + u", \"as_expected\": " +
         Json(HoldsAsExpected(r)) + u"}";
}

// Each element as its own Json() writes it.
template <typename T>
std::u16string JsonEach(const std::vector<T>& list) {
  return JsonArray(list, [](const T& item) { return Json(item); });
}

std::u16string Json(const Plan& plan, const Verification& v) {
  return u"{\"took\": " + Json(v.took) + u", \"exit_code\": " +
         Decimal(v.exitCode) + u", \"reasons\": " + JsonEach(v.failures) +
         u", \"not_verifiable\": " + JsonEach(v.notVerifiable) +
         u", \"expect_file\": " + JsonOrNull(plan.expectFile) +
         u", \"expected\": " + JsonEach(plan.expected) +
         u", \"restart_pending\": {\"pending\": " + Json(v.restartPending) +
         u", \"sources\": " + JsonEach(plan.restart) + u"}}";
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
    if (!p.mayChange || (!by.empty() && p.changedBy != by)) return u"";
    by = p.changedBy;
  }
  return gated > 1 ? by : u"";
}

std::u16string EditionLine(const Plan& plan) {
  if (EditionUnknown(plan)) {
    return u"unknown: " + Shown(EditionUnknownReason(plan)) + u" (here: " +
           plan.edition + u")";
  }
  if (HasInstallRecord(plan))
    return plan.edition + u", from the install record";
  if (InstallRecordTooLong(plan)) {
    return plan.edition +
           u": the install record holds more than the 260 bytes the launcher "
           u"reads, so it counts as absent; the launcher falls back to " +
           plan.edition;
  }
  return plan.edition +
         u": no install record in either view, so the suite seems not to be "
         u"installed; the launcher falls back to " +
         plan.edition;
}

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
  if (plan.registry.empty()) {
    return out +
           u"Registry          none: the package alone, with no machine to "
           u"plan for\n";
  }
  out += u"Registry          " + Shown(plan.registry) + u", " +
         (plan.windows64 ? u"64" : u"32") + u"-bit Windows\n";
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
std::u16string RestartLine(const Plan& plan, const Verification& v) {
  std::u16string named;
  for (const RestartSource& s : plan.restart) {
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

// The findings, and the notes beside them.
std::u16string FindingLines(const Plan& plan) {
  std::u16string out = u"\nFindings:\n";
  if (plan.findings.empty()) out += u"  none\n";
  for (const Finding& f : plan.findings) {
    out += u"  " + Widened(f.code) + u"  " +
           (f.path.empty() ? u"(the package)" : Shown(f.path)) + u"\n      " +
           Shown(f.message) + u"\n";
  }
  if (!plan.notes.empty()) out += u"\nNotes:\n";
  for (const std::u16string& note : plan.notes) {
    out += u"  " + Shown(note) + u"\n";
  }
  return out;
}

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
  for (const PlanPatch& p : plan.patches) {
    const std::size_t n = Shown(p.path).size();
    if (n <= kPathColumn) width = std::max(width, n);
  }
  const std::u16string indent(12, u' ');
  for (std::size_t i = 0; i < plan.patches.size(); ++i) {
    const PlanPatch& p = plan.patches[i];
    const std::u16string path = Shown(p.path);
    out += Padded(u"  " + Decimal(static_cast<long long>(i + 1)) + u".", 6) +
           (p.unknown ? u"?     "
            : p.run   ? u"run   "
                      : u"skip  ") +
           (path.size() <= kPathColumn ? Padded(path, width) + u"  "
                                       : path + u"\n" + indent) +
           Shown(p.reason) + u"\n";
    if (!p.rule.empty() && !p.reads.empty()) {
      out += indent + u"rule " + Shown(p.rule) + u"\n";
    }
    for (const PlanRead& read : p.reads) out += indent + ReadLine(read) + u"\n";
    if (p.mayChange && changedByAll.empty()) {
      out += indent + u"may change: decided on today's registry, and " +
             Shown(p.changedBy) +
             u" runs before it and may change the record\n";
    }
  }
  return out + FindingLines(plan);
}

std::u16string JsonString(const std::u16string& s) { return Json(s); }

std::u16string RenderJson(const Plan& plan, const Verification* verification) {
  std::u16string out =
      u"{\"schema_version\": 1, \"package\": " + Json(plan.package) +
      u", \"registry\": " + JsonOrNull(plan.registry) + u", \"machine\": " +
      JsonOrNull(plan.machine) + u", \"windows64\": " +
      (plan.registry.empty() ? u"null" : Json(plan.windows64)) +
      u", \"elevated\": " + Json(plan.elevated) +
      u", \"main_application\": {\"running\": " + Json(plan.mainRunning) +
      u", \"stoppable\": " + Json(plan.mainStoppable) + u", \"processes\": " +
      JsonEach(plan.mainProcesses) + u"}";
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
  if (verification != nullptr) {
    out += u", \"verify\": " + Json(plan, *verification);
  }
  return out + u"}\n";
}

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
    if (f.code == "nothing_collected") {
      for (const Finding& finding : plan.findings) {
        out += u"      " + Widened(finding.code) + u"  " +
               (finding.path.empty() ? u"(the package)" : Shown(finding.path)) +
               u": " + Shown(finding.message) + u"\n";
      }
    }
  }
  out += u"Restart           " + RestartLine(plan, v) + u"\n";
  if (!plan.expectFile.empty()) {
    out += u"Expected records  " +
           Decimal(static_cast<long long>(plan.expected.size())) + u" from " +
           Shown(plan.expectFile) + u", each checked\n";
  }
  if (!v.notVerifiable.empty()) {
    out +=
        u"Not verifiable    patches that always run leave no record that "
        u"the launcher reads" +
        std::u16string(plan.expectFile.empty()
                           ? u", and no --expect file says what they leave: "
                             u"\"took\" means that every record the "
                             u"launcher reads is in place"
                           : u"; the --expect file says what they leave") +
        u":\n";
    for (const std::u16string& path : v.notVerifiable) {
      out += u"  " + Shown(path) + u"\n";
    }
  }
  out += u"Exit status       " + Decimal(v.exitCode) + u"\n";
  return out;
}
