// What a package holds that the launcher will not run as its packager may
// think, found as the launcher's scan goes. Each finding has a stable code,
// each in the table of preview/finding_codes.cpp.

#include "preview/findings.h"

#include <algorithm>

#include "apply/gate_table.h"
#include "launcher/patch_launcher.h"
#include "platform/text.h"
#include "platform/tools.h"
#include "preview/names.h"
#include "preview/words.h"
#include "probe/edition.h"

namespace {

constexpr std::size_t kLimit = platform::kMaxPath - 1;
// cmd starts no program whose path passes this many units (9009 under Wine).
constexpr std::size_t kPatchLimit = 258;

// Installers and scripts that a packager may put beside the patches.
const char16_t* const kNotRunKinds[] = {u".msi", u".msp", u".msu",
                                        u".bat", u".cmd", u".ps1"};

// The last extension of a name of units units: a dot neither first nor
// last and what follows; null when there is none.
const char16_t* Extension(const char16_t* name, std::size_t units) {
  for (std::size_t i = units; i-- > 1;) {
    if (name[i] == u'.') return i + 1 < units ? name + i : nullptr;
  }
  return nullptr;
}

// The name under full Unicode case folding, for a name compared with the
// ASCII rule names: the only units that fold to an ASCII letter besides A
// to Z are the Kelvin sign (k) and the long s (s).
std::u16string FoldFully(const std::u16string& lowerName) {
  std::u16string folded = lowerName;
  for (char16_t& c : folded) {
    if (c == u'\u212A') c = u'k';
    if (c == u'\u017F') c = u's';
  }
  return folded;
}

bool IsMainPatch(const std::u16string& lowerName) {
  return lowerName == kMainPatchName;
}

// The package's own programs, which the launcher would run as patches if
// they stood in a patch folder.
bool IsShippedProgram(const std::u16string& lowerName) {
  return lowerName == text::LowerAscii(kLauncherFileName) ||
         lowerName == text::LowerAscii(kPreviewFileName);
}

// The name of a gated rule's patch as browsers, Explorer and people copy
// it: "lumbrel_fix (1).exe", "lumbrel_fix - Copy.exe", "Copy of ...",
// "lumbrel_fix.exe.exe", "gildmere_fix_v2.exe" all hold the rule's name
// without its ".exe".
bool HoldsRuleName(const std::u16string& lowerName,
                   const std::u16string& rule) {
  const std::u16string base = Skeleton(rule.substr(0, rule.size() - 4));
  return lowerName != rule &&
         Skeleton(lowerName).find(base) != std::u16string::npos;
}

bool IsDots(const char16_t* name) {
  return text::Equal(name, u".") || text::Equal(name, u"..");
}

// The device names that Windows keeps for itself, whatever the extension.
bool IsDeviceName(std::u16string base) {
  while (!base.empty() && base.back() == u' ') base.pop_back();
  base = text::LowerAscii(base);
  for (const char16_t* device :
       {u"con", u"prn", u"aux", u"nul", u"conin$", u"conout$"}) {
    if (base == device) return true;
  }
  if (base.size() != 4) return false;
  const std::u16string kind = base.substr(0, 3);
  const char16_t n = base[3];
  // COM1 to COM9 and LPT1 to LPT9, and with a superscript digit 1, 2 or 3.
  const bool digit = (n >= u'1' && n <= u'9') || n == u'\u00B9' ||
                     n == u'\u00B2' || n == u'\u00B3';
  return (kind == u"com" || kind == u"lpt") && digit;
}

// What a pair of names in one folder that Windows takes for one becomes
// there, first and second as listed, each with whether it is a folder.
std::u16string TwinsUnpacked(const std::u16string& first, bool firstFolder,
                             const std::u16string& second, bool secondFolder) {
  return first + u" and " + second +
         u" differ only in letter case, which Windows does not tell apart: "
         u"unpacked there " +
         (firstFolder && secondFolder
              ? u"they are one folder, and files of one name in them "
                u"overwrite each other"
          : !firstFolder && !secondFolder ? u"one overwrites the other"
                                          : u"only one of them can be made");
}

// What an entry that is not a folder is, when it is no file, in words.
const char16_t* KindName(platform::EntryKind kind) {
  switch (kind) {
    case platform::EntryKind::kPipe:
      return u"a named pipe";
    case platform::EntryKind::kDevice:
      return u"a device";
    case platform::EntryKind::kSocket:
      return u"a socket";
    case platform::EntryKind::kFile:
      break;
  }
  return nullptr;
}

}  // namespace

std::u16string WindowsNameTrouble(const std::u16string& name) {
  for (char16_t c : name) {
    if (c < 0x20) {
      return u"holds a control character, which Windows takes in no name: "
             u"unpacked there it is refused";
    }
    if (c == u'\\') {
      return u"holds \\, which Windows takes in no name and reads as the end "
             u"of a folder's: the launcher's path to it names another file "
             u"or none, and unpacked there it is refused or renamed";
    }
    if (std::u16string(u"<>:\"/|?*").find(c) != std::u16string::npos) {
      return u"holds " + std::u16string(1, c) +
             u", which Windows takes in no name: unpacked there it is "
             u"refused or renamed";
    }
  }
  if (!name.empty() && (name.back() == u'.' || name.back() == u' ')) {
    std::u16string trimmed = name;
    while (!trimmed.empty() &&
           (trimmed.back() == u'.' || trimmed.back() == u' ')) {
      trimmed.pop_back();
    }
    return std::u16string(u"ends in ") +
           (name.back() == u'.' ? u"a dot" : u"a blank") +
           u", which Windows drops: unpacked there it becomes \"" + trimmed +
           u"\", one with anything of that name";
  }
  if (IsDeviceName(name.substr(0, name.find(u'.')))) {
    return u"is the name of a device, which Windows keeps for itself: "
           u"unpacked there it is refused, or opens the device";
  }
  return u"";
}

bool WithinOneEdit(const std::u16string& a, const std::u16string& b) {
  if (a == b) return false;
  const std::u16string& s = a.size() <= b.size() ? a : b;
  const std::u16string& l = a.size() <= b.size() ? b : a;
  if (l.size() - s.size() > 1) return false;
  std::size_t i = 0;
  while (i < s.size() && s[i] == l[i]) ++i;
  if (s.size() == l.size()) {
    if (s.compare(i + 1, std::u16string::npos, l, i + 1) == 0) return true;
    return i + 1 < s.size() && s[i] == l[i + 1] && s[i + 1] == l[i] &&
           s.compare(i + 2, std::u16string::npos, l, i + 2) == 0;
  }
  return s.compare(i, std::u16string::npos, l, i + 1) == 0;
}

void FindingsTrace::SetPackage(const std::u16string& package) {
  package_ = package;
  const std::size_t end = package.size() - 1;  // its last backslash
  const std::size_t start = package.rfind(u'\\', end - 1);
  const std::size_t name = start == std::u16string::npos ? 0 : end - start;
  unpackedPackageUnits_ = kUsualParentUnits + name;
}

std::u16string FindingsTrace::Relative(const char16_t* folder,
                                       const char16_t* name) const {
  const std::u16string path(folder);
  return EntryPath(path.compare(0, package_.size(), package_) == 0
                       ? path.substr(package_.size())
                       : path,
                   name);
}

std::u16string FindingsTrace::Folder(const char16_t* folder,
                                     const char16_t* name) const {
  std::u16string path = Relative(folder, name);
  if (!path.empty() && path.back() == u'\\') path.pop_back();
  return path;
}

void FindingsTrace::Add(Code code, std::u16string path,
                        std::u16string message) {
  record_.findings.push_back({code, std::move(path), std::move(message)});
}

void FindingsTrace::TreeBegan(const char16_t* folder) {
  record_.trees.push_back({folder, {}});
}

void FindingsTrace::ListingBegan(const char16_t*) { listings_.emplace_back(); }

void FindingsTrace::ListingEnded(const char16_t*) { listings_.pop_back(); }

void FindingsTrace::Collected(const PatchEntry& entry) {
  record_.trees.back().collected.push_back(entry);
}

void FindingsTrace::Entered(const char16_t* folder) {
  record_.lastEntered = folder;
  NoteUnsearchedTwins(folder);
}

void FindingsTrace::NoteUnsearchedTwins(const char16_t* folder) {
  const std::u16string name = Folder(folder, u"");
  if (name.empty() || name.find(u'\\') != std::u16string::npos) return;
  const std::u16string upper = platform::UpcaseFileName(name);
  bool exact = false;
  std::vector<std::u16string> twins;
  platform::FindEntry entry{};
  const std::u16string pattern = package_ + u"*.*";
  const platform::Handle search =
      platform::FindFirstEntry(pattern.c_str(), &entry);
  for (bool more = search != platform::kNoHandle; more;
       more = platform::FindNextEntry(search, &entry)) {
    if (!scan::IsFolder(entry) || platform::UpcaseFileName(entry.name) != upper)
      continue;
    if (name == entry.name) {
      exact = true;
    } else {
      twins.push_back(entry.name);
    }
  }
  if (search != platform::kNoHandle) platform::EndFind(search);
  // Without a twin of the launcher's own name, which one its name finds is
  // the file system's choice, and the scan has entered that one.
  if (!exact) return;
  for (const std::u16string& twin : twins) {
    if (HoldsPatches(package_ + twin + u"\\")) {
      record_.unreached.push_back(twin);
    }
  }
}

void FindingsTrace::NoteCaseTwin(const char16_t* folder,
                                 const platform::FindEntry& entry) {
  // The entry is of the innermost listing under way: its folder's.
  const bool isFolder = scan::IsFolder(entry);
  const auto added = listings_.back().emplace(
      platform::UpcaseFileName(entry.name),
      std::make_pair(std::u16string(entry.name), isFolder));
  if (added.second) return;
  const auto& [first, firstFolder] = added.first->second;
  Add(Code::kNameCaseTwin, Relative(folder, entry.name),
      TwinsUnpacked(first, firstFolder, entry.name, isFolder) +
          (firstFolder && isFolder ? u"; here the launcher searches both"
                                   : u"; here the launcher lists both"));
}

void FindingsTrace::Listed(const char16_t* folder,
                           const platform::FindEntry& entry) {
  if (IsDots(entry.name)) return;
  NoteCaseTwin(folder, entry);
  const std::u16string trouble = WindowsNameTrouble(entry.name);
  if (!trouble.empty()) {
    Add(Code::kNameNotOnWindows, Relative(folder, entry.name), trouble);
  }
  if (!scan::IsFolder(entry)) {
    const std::u16string path = std::u16string(folder) + entry.name;
    const char16_t* kind = KindName(platform::KindOfEntry(path.c_str()));
    if (kind != nullptr) {
      Add(Code::kNotAFile, Relative(folder, entry.name),
          std::u16string(kind) +
              u", not a file: Windows holds no such entry, so the package "
              u"cannot be unpacked there as it is; the preview does not open "
              u"it");
      return;
    }
  }
  const std::size_t nameUnits = text::Length(entry.name);
  const std::size_t length = text::Length(folder) + nameUnits;
  const std::size_t unpacked =
      unpackedPackageUnits_ + (length - package_.size());
  if (scan::IsFolder(entry)) {
    // Only where the folder holding it still fits: the first folder past
    // the limit, not every one below it.
    if (length + 1 <= kLimit && unpacked + 1 > kLimit &&
        unpacked - nameUnits <= kLimit) {
      Add(Code::kPathTooLongUnpacked, Relative(folder, entry.name),
          u"would take " + Decimal(static_cast<long long>(unpacked + 1)) +
              u" units unpacked in a usual folder: the launcher would skip "
              u"it and everything in it");
    }
    return;
  }
  if (scan::IsPatchName(entry.name, kPatchPattern)) {
    if (scan::IsLink(entry)) {
      Add(Code::kFileLink, Relative(folder, entry.name),
          u"a file link: the launcher does not run it, since it would run "
          u"whatever file it names, as administrator");
      return;
    }
    if (length > kPatchLimit) {
      Add(Code::kPathTooLong, Relative(folder, entry.name),
          u"its path takes " + Decimal(static_cast<long long>(length)) +
              u" units: cmd cannot start a program whose path passes 258, so "
              u"the patch fails (9009) on every machine");
    } else if (unpacked > kPatchLimit) {
      Add(Code::kPathTooLongUnpacked, Relative(folder, entry.name),
          u"would take " + Decimal(static_cast<long long>(unpacked)) +
              u" units unpacked in a usual folder: cmd cannot start a "
              u"program whose path passes 258");
    }
    return;
  }
  const char16_t* ext = Extension(entry.name, nameUnits);
  if (ext == nullptr) return;
  for (const char16_t* kind : kNotRunKinds) {
    if (text::EqualIgnoringAsciiCase(ext, kind)) {
      Add(Code::kFileNotRun, Relative(folder, entry.name),
          u"the launcher runs only .exe files: this " +
              text::LowerAscii(std::u16string(ext + 1)) +
              u" file is never run");
      return;
    }
  }
  if (text::Length(ext) > 4 &&
      text::EqualIgnoringAsciiCase(std::u16string(ext, 4).c_str(), u".exe")) {
    Add(Code::kExeLookalike, Relative(folder, entry.name),
        u"ends in " + std::u16string(ext) +
            u", not .exe: the launcher never runs it");
  }
}

namespace {

// A listing of folder (ending in "\\") by its verbatim name.
platform::Handle ListVerbatim(const std::u16string& folder,
                              platform::FindEntry* entry) {
  const bool drive = folder.size() >= 3 && folder[1] == u':';
  const std::u16string pattern = (drive ? u"\\\\?\\" : u"") + folder + u"*";
  return platform::FindFirstEntry(pattern.c_str(), entry);
}

bool HoldsPatchesWithin(const std::u16string& folder, int depth,
                        long* entries) {
  if (depth > 64) return false;
  platform::FindEntry entry{};
  const platform::Handle search = ListVerbatim(folder, &entry);
  bool holds = false;
  for (bool more = search != platform::kNoHandle; more && !holds;
       more = platform::FindNextEntry(search, &entry)) {
    if (++*entries > 100000) break;  // a bound, not a verdict
    if (IsDots(entry.name)) continue;
    if (!scan::IsFolder(entry)) {
      holds = scan::IsPatchName(entry.name, kPatchPattern);
    } else if (!scan::IsLink(entry)) {
      holds =
          HoldsPatchesWithin(folder + entry.name + u"\\", depth + 1, entries);
    }
  }
  if (search != platform::kNoHandle) platform::EndFind(search);
  return holds;
}

}  // namespace

bool HoldsPatches(const std::u16string& folder) {
  long entries = 0;
  return HoldsPatchesWithin(folder, 0, &entries);
}

void FindingsTrace::Skipped(const char16_t* folder, const char16_t* name,
                            scan::Skip why) {
  if (why != scan::Skip::kMissing && *name == 0) NoteUnsearchedTwins(folder);
  // A folder that is there but not searched: the patches in it never run.
  const std::u16string path = std::u16string(folder) + name;
  if (why != scan::Skip::kMissing &&
      HoldsPatches(path.back() == u'\\' ? path : path + u'\\')) {
    record_.unreached.push_back(Folder(folder, name));
  }
  switch (why) {
    case scan::Skip::kMissing:  // the top-level findings say it
      return;
    case scan::Skip::kNotCurrent:
      Add(Code::kFolderNotSearched, Folder(folder, name),
          u"cannot be made the current directory: the launcher does not "
          u"search it");
      return;
    case scan::Skip::kTooLong:
      Add(Code::kPathTooLong, Relative(folder, name),
          u"its path passes 259 units: the launcher skips it and everything "
          u"in it");
      return;
    case scan::Skip::kNotListed:
      Add(Code::kFolderNotSearched, Folder(folder, name),
          u"its own entry in the package cannot be read, so it could be a "
          u"directory link: the launcher does not search it");
      return;
    case scan::Skip::kEndsInDot:
      Add(Code::kFolderNotSearched, Folder(folder, name),
          u"its name ends in a dot, which Windows drops from a path: entering "
          u"it would enter another folder or none, so the launcher does not "
          u"search it");
      return;
    case scan::Skip::kLink:
      // Said once the scans are over, after what they saw.
      record_.links.push_back(
          {Code::kDirectoryLink, Folder(folder, name),
           u"a directory link: the launcher does not search it or anything "
           u"behind it"});
      return;
  }
}

void AddNameFindings(const std::vector<PlanPatch>& patches,
                     const std::vector<std::u16string>& lowerNames,
                     const std::set<std::u16string>& judged,
                     std::vector<Finding>* findings) {
  const PlanPatch* firstMain = nullptr;
  for (std::size_t i = 0; i < patches.size(); ++i) {
    const std::u16string& name = lowerNames[i];
    const bool said = judged.count(patches[i].path) != 0;
    if (IsMainPatch(name)) {
      if (firstMain != nullptr && !said) {
        findings->push_back(
            {Code::kMainPatchDuplicate, patches[i].path,
             u"a second main patch: every main patch runs before the others, "
             u"the one found last (" +
                 firstMain->path + u") first"});
      }
      if (firstMain == nullptr) firstMain = &patches[i];
      continue;
    }
    if (!patches[i].rule.empty() || said) continue;
    if (IsShippedProgram(name)) {
      findings->push_back(
          {Code::kProgramInPatchFolder, patches[i].path,
           u"a copy of the package's own program in a patch folder: the "
           u"launcher runs it as a patch"});
      continue;
    }
    // Compared as a reader sees it: without the characters that show as
    // nothing, however many.
    const InvisibleCharacters invisible = FindInvisibleCharacters(name);
    const std::u16string& seen = invisible.visible;
    const std::u16string holds =
        invisible.count > 0 ? DescribeInvisible(invisible) + u" and " : u"";
    // And by the skeletons of Unicode's security mechanisms: letters of
    // other scripts, ligatures, full-width forms and marks read as the
    // letters they look like.
    const std::u16string skeleton = Skeleton(seen);
    for (std::size_t r = 0; r < kGateRuleCount; ++r) {
      const std::u16string rule = kGateRules[r].name;
      const std::u16string ruleSkeleton = Skeleton(rule);
      const bool same = seen == rule;
      const bool folded = !same && FoldFully(seen) == rule;
      const bool edit = same || WithinOneEdit(seen, rule);
      const bool alike =
          !folded && !edit &&
          (skeleton == ruleSkeleton || WithinOneEdit(skeleton, ruleSkeleton));
      const bool near = !folded && (edit || alike);
      const bool copy = !folded && !near && HoldsRuleName(seen, rule);
      if (!near && !folded && !copy) continue;
      const bool main = IsMainPatch(rule);
      const Code code = main   ? Code::kMainPatchLookalike
                        : near ? Code::kGatedNameLookalike
                        : copy ? Code::kGatedNameCopy
                               : Code::kGatedNameUnicodeCase;
      const std::u16string reads =
          holds + u"reads like " + (main ? u"the main patch " : u"") + rule +
          (alike ? u" (characters that look like its letters, but are "
                   u"others)"
                 : u"");
      findings->push_back(
          {code, patches[i].path,
           reads + (main ? u" but is not it: it runs in list order, not first"
                         : u" but matches no rule: it runs on every machine, "
                           u"ungated")});
      break;
    }
  }
}

namespace {

// The package's top-level names by their upper case, each group in the
// order listed: the name, and whether it is a folder's.
using CaseTwins =
    std::map<std::u16string, std::vector<std::pair<std::u16string, bool>>>;

// Each name of a group after the first, naming the first. The launcher
// names its own folders (x64, x86, Common) and enters the one of exactly
// that name: each of its twins is named, with that one, as not searched.
void AddTopLevelTwinFindings(const CaseTwins& twins,
                             std::vector<Finding>* findings) {
  for (const auto& [upper, names] : twins) {
    std::u16string own;
    for (const char16_t* folder : {kX64Folder, kX86Folder, kCommonFolder}) {
      if (platform::UpcaseFileName(FolderName(folder)) == upper) {
        own = FolderName(folder);
      }
    }
    std::size_t exact = 0;
    while (exact < names.size() && names[exact].first != own) ++exact;
    const std::size_t kept = exact < names.size() ? exact : 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i == kept) continue;
      const auto& [first, firstFolder] = names[kept];
      const auto& [name, isFolder] = names[i];
      // Of a name that the launcher does not search, what Windows makes of
      // it is all.
      std::u16string message =
          TwinsUnpacked(first, firstFolder, name, isFolder);
      if (!own.empty() && exact < names.size()) {
        message += u"; the launcher searches only " + own +
                   u", so nothing in " + name + u" runs";
      } else if (!own.empty()) {
        message += u"; the launcher's " + own +
                   u" finds one of them, which one the file system decides, "
                   u"and nothing in the others runs";
      }
      findings->push_back({Code::kNameCaseTwin, EntryPath(u"", name), message});
    }
  }
}

}  // namespace

void AddTopLevelFindings(const std::u16string& package,
                         const std::u16string& editionUsed,
                         std::vector<Finding>* findings,
                         std::vector<std::u16string>* ignored) {
  const std::u16string editions[] = {FolderName(kX64Folder),
                                     FolderName(kX86Folder)};
  const std::u16string known[] = {text::LowerAscii(editions[0]),
                                  text::LowerAscii(editions[1]),
                                  text::LowerAscii(FolderName(kCommonFolder))};
  platform::FindEntry entry{};
  const std::u16string pattern = package + u"*.*";
  const platform::Handle search =
      platform::FindFirstEntry(pattern.c_str(), &entry);
  bool present[2] = {false, false};
  CaseTwins twins;
  for (bool more = search != platform::kNoHandle; more;
       more = platform::FindNextEntry(search, &entry)) {
    if (!IsDots(entry.name)) {
      twins[platform::UpcaseFileName(entry.name)].push_back(
          {entry.name, scan::IsFolder(entry)});
    }
    const std::u16string trouble =
        IsDots(entry.name) ? u"" : WindowsNameTrouble(entry.name);
    if (!trouble.empty()) {
      findings->push_back({Code::kNameNotOnWindows, entry.name, trouble});
    }
    if (!scan::IsFolder(entry)) {
      // The programs themselves stand here; any other program is never run.
      const std::u16string name = text::LowerAscii(std::u16string(entry.name));
      if (scan::IsPatchName(entry.name, kPatchPattern) &&
          !IsShippedProgram(name)) {
        findings->push_back(
            {Code::kExeBesideLauncher, entry.name,
             u"the launcher searches only x64, x86 and Common, never its own "
             u"folder: this program never runs"});
      }
      continue;
    }
    if (IsDots(entry.name)) continue;
    const std::u16string name = text::LowerAscii(std::u16string(entry.name));
    if (name == known[0]) present[0] = true;
    if (name == known[1]) present[1] = true;
    if (std::find(std::begin(known), std::end(known), name) ==
        std::end(known)) {
      findings->push_back({Code::kFolderIgnored, entry.name,
                           u"the launcher searches only x64, x86 and Common: "
                           u"nothing in this folder runs"});
      ignored->push_back(entry.name);
    }
  }
  if (search != platform::kNoHandle) platform::EndFind(search);
  AddTopLevelTwinFindings(twins, findings);
  for (int i = 0; i < 2; ++i) {
    if (present[i]) continue;
    const std::u16string& edition = editions[i];
    findings->push_back(
        {Code::kEditionFolderMissing, edition,
         u"no " + edition + u" folder: the " + (i == 0 ? u"64" : u"32") +
             u"-bit edition gets only the Common patches" +
             (edition == editionUsed ? u", as on this machine" : u"")});
  }
}
