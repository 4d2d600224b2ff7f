// What a package holds that the launcher will not run as its packager may
// think: found from what the launcher's scan saw, the patch list and the
// package's top level.
#ifndef PATCHLAUNCHER_PREVIEW_FINDINGS_H_
#define PATCHLAUNCHER_PREVIEW_FINDINGS_H_

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "collect/scan.h"
#include "preview/plan.h"

// The preview's own file name, as it ships beside the launcher.
constexpr char16_t kPreviewFileName[] = u"PatchPreview.exe";

// The depth a package is usually unpacked at: its folder inside
// C:\Users\<20 letters>\Downloads\.
constexpr std::size_t kUsualParentUnits = 9 + 20 + 11;

// What one tree's scan collected, in the order found: its top folder and
// each patch as it was added to the list.
struct TreeScan {
  std::u16string folder;  // the top, ending in "\"
  std::vector<PatchEntry> collected;
};

// What the scans of one trace saw.
struct ScanRecord {
  // What the package holds that the launcher will not run, as the scans
  // went, and the directory links, said once they are over.
  std::vector<Finding> findings;
  std::vector<Finding> links;
  // The folders that the launcher does not search (links, paths too long,
  // names it cannot enter, a top folder's twin in another letter case) and
  // that hold patches, relative to the package.
  std::vector<std::u16string> unreached;
  // The folder the scans left current, where every patch starts; empty
  // when they entered none.
  std::u16string lastEntered;
  std::vector<TreeScan> trees;  // in the order scanned
};

// The trace the preview gives the launcher's scan: it notes, as the scan
// goes, the files it will not run, the folders it will not enter and the
// directory links it does not search, and what each tree collected.
class FindingsTrace {
 public:
  // The package folder, before the scans: paths are told relative to it,
  // and the name of its own folder counts towards the usual depth.
  void SetPackage(const std::u16string& package);

  void TreeBegan(const char16_t* folder);
  void ListingBegan(const char16_t* folder);
  void ListingEnded(const char16_t* folder);
  void Listed(const char16_t* folder, const platform::FindEntry& entry);
  void Collected(const PatchEntry& entry);
  void Skipped(const char16_t* folder, const char16_t* name, scan::Skip why);
  void Entered(const char16_t* folder);

  // What the scans saw, once they are over.
  ScanRecord Take() { return std::move(record_); }

 private:
  std::u16string Relative(const char16_t* folder, const char16_t* name) const;
  // The same for a folder, without its final backslash.
  std::u16string Folder(const char16_t* folder, const char16_t* name) const;
  void Add(Code code, std::u16string path, std::u16string message);
  // A listed name that another of its folder has in another letter case.
  void NoteCaseTwin(const char16_t* folder, const platform::FindEntry& entry);
  // The twins in another letter case of a top folder (x64, x86, Common)
  // that the launcher names by its own name, which it never enters.
  void NoteUnsearchedTwins(const char16_t* folder);

  // The listings under way, outermost first, each with its names so far by
  // their upper case: the name as listed, and whether it is a folder's.
  using Listing = std::map<std::u16string, std::pair<std::u16string, bool>>;

  std::u16string package_;
  std::size_t unpackedPackageUnits_ = 0;
  std::vector<Listing> listings_;
  ScanRecord record_;
};

// Whether folder (a full path ending in "\\") or a folder below it holds a
// patch: a file whose long name ends in ".exe". Read through "\\?\" as
// it is named, so that a name Windows would change and a path past 259
// units are listed too; links below it are not followed, and the walk
// gives up (false) past a bound of entries.
bool HoldsPatches(const std::u16string& folder);

// Findings about the names of the collected patches (main-patch and
// gated-patch look-alikes, a second main patch), in the plan's order, but
// of those whose paths judged holds, which were said in another run list.
void AddNameFindings(const std::vector<PlanPatch>& patches,
                     const std::vector<std::u16string>& lowerNames,
                     const std::set<std::u16string>& judged,
                     std::vector<Finding>* findings);

// Findings about the package's top level: folders the launcher ignores
// (each also in ignored, relative) and missing edition folders.
// editionUsed: "x64" or "x86".
void AddTopLevelFindings(const std::u16string& package,
                         const std::u16string& editionUsed,
                         std::vector<Finding>* findings,
                         std::vector<std::u16string>* ignored);

// What Windows does to a file or folder name that it cannot hold as it is
// (a final dot or blank, a device name such as NUL, COM1 or CONIN$, <>:"/\|?*
// or a control character), in words; empty for a name it holds.
std::u16string WindowsNameTrouble(const std::u16string& name);

// True when a and b differ by one unit inserted, removed, replaced, or two
// neighbours swapped.
bool WithinOneEdit(const std::u16string& a, const std::u16string& b);

#endif  // PATCHLAUNCHER_PREVIEW_FINDINGS_H_
