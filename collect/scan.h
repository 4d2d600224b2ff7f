// The scan of one patch folder tree into the patch list, written once for
// the launcher and for the preview: the preview passes a trace that sees
// what the scan saw; the launcher's trace does nothing and costs nothing.
#ifndef PATCHLAUNCHER_COLLECT_SCAN_H_
#define PATCHLAUNCHER_COLLECT_SCAN_H_

#include "collect/patch_list.h"
#include "platform/platform.h"
#include "platform/text.h"

// The pattern of the run's two scans: every patch is an ".exe" file.
constexpr char16_t kPatchPattern[] = u"*.exe";

namespace scan {

// Why a folder of the tree was not searched.
enum class Skip {
  kMissing,     // the folder does not exist
  kNotCurrent,  // it could not be made the current directory
  kTooLong,     // a sub-folder whose path would pass 259 units
  kLink,        // a directory link, or a top folder that is one
  kNotListed,   // a top folder whose own entry cannot be read
  kEndsInDot,   // a sub-folder whose name Windows would take for another's
};

// The trace of the launcher: nothing is kept.
struct NoTrace {
  // The scan of the tree whose top is folder begins.
  void TreeBegan(const char16_t*) {}
  // A folder's listing of every entry ("*.*") begins, and ends; the
  // listings of its sub-folders come between, each inside its own.
  void ListingBegan(const char16_t*) {}
  void ListingEnded(const char16_t*) {}
  // Each entry that a folder's listing of every entry gave.
  void Listed(const char16_t*, const platform::FindEntry&) {}
  // Each patch added to the list, as it was added.
  void Collected(const PatchEntry&) {}
  // A folder (name empty) or a sub-folder of folder that was not searched.
  void Skipped(const char16_t*, const char16_t*, Skip) {}
  // A folder made the current directory: the last stays current for the
  // patches.
  void Entered(const char16_t*) {}
};

// Only a file whose long name matches is a patch: "*.exe" also finds
// "corefix.exe_old" through its short name COREFI~1.EXE, and a disabled copy
// of a gated patch would then run ungated. pattern is "*" and a suffix.
bool IsPatchName(const char16_t* name, const char16_t* pattern);

// Adds a patch of folder (ending in "\") to the list: each main patch goes
// before all others, so the one found last runs first, and any other at the
// back. The entry as added.
const PatchEntry& AddPatch(PatchList& patches, const char16_t* folder,
                           const char16_t* name);
// The same for an entry of a list of its own: added to patches as a scan
// into patches would have added it.
const PatchEntry& AddPatch(PatchList& patches, PatchEntry entry);

inline bool IsFolder(const platform::FindEntry& entry) {
  return (entry.attributes & platform::kFileAttributeDirectory) != 0;
}

// A reparse point that names another place: a symbolic link or junction
// (the name-surrogate bit), an app execution alias, or one of Wine's
// directory links, which carry tag 0 where a reparse point on Windows never
// does. Other reparse points, such as the placeholders of synced folders and
// deduplicated files, hold their own data and are folders and files like any
// other.
inline bool IsLink(const platform::FindEntry& entry) {
  return (entry.attributes & platform::kFileAttributeReparsePoint) != 0 &&
         (entry.reparseTag == 0 ||
          entry.reparseTag == platform::kReparseTagAppExecLink ||
          (entry.reparseTag & platform::kReparseTagNameSurrogate) != 0);
}

// Windows drops a final dot from a path segment: "sub.\" names "sub\", so
// a folder "sub." would be searched as its namesake "sub" (run twice) or
// not at all. Such names come from packages made on other systems.
inline bool EndsInDot(const char16_t* name) {
  const std::size_t n = text::Length(name);
  return n > 0 && name[n - 1] == u'.';
}

// Whether the top folder (ending in "\") is a directory link, from its own
// entry in the folder that holds it: 1 yes, 0 no, -1 when the entry cannot
// be read.
int TopFolderIsLink(const char16_t* folder);

template <typename Trace>
void ScanFolder(PatchList& patches, const char16_t* folder,
                const char16_t* pattern, Trace& trace);

// Adds the patches of the current directory, which is folder; folders
// whose names match are left to the descent, and a file link is no patch:
// it would run, as administrator, whatever file it names, outside the
// package or in the other edition's folder.
template <typename Trace>
void CollectFiles(PatchList& patches, const char16_t* folder,
                  const char16_t* pattern, Trace& trace) {
  platform::FindEntry entry{};
  const platform::Handle search = platform::FindFirstEntry(pattern, &entry);
  if (search == platform::kNoHandle) return;
  do {
    if (!IsFolder(entry) && !IsLink(entry) &&
        IsPatchName(entry.name, pattern)) {
      trace.Collected(AddPatch(patches, folder, entry.name));
    }
  } while (platform::FindNextEntry(search, &entry));
  platform::EndFind(search);
}

// Each sub-folder's whole tree in turn, in the order the search lists them.
// A directory link is not entered: one to the package runs the launcher
// again from inside it, one to a drive root every program on it, one to the
// other edition's folder its patches.
template <typename Trace>
void CollectSubFolders(PatchList& patches, const char16_t* folder,
                       const char16_t* pattern, Trace& trace) {
  platform::FindEntry entry{};
  const platform::Handle search = platform::FindFirstEntry(u"*.*", &entry);
  if (search == platform::kNoHandle) return;
  trace.ListingBegan(folder);
  do {
    trace.Listed(folder, entry);
    if (!IsFolder(entry) || text::Equal(entry.name, u".") ||
        text::Equal(entry.name, u"..")) {
      continue;
    }
    if (IsLink(entry)) {
      trace.Skipped(folder, entry.name, Skip::kLink);
      continue;
    }
    if (EndsInDot(entry.name)) {
      trace.Skipped(folder, entry.name, Skip::kEndsInDot);
      continue;
    }
    // A sub-folder whose path does not fit is skipped rather than searched
    // under a cut path that names some other folder.
    char16_t subFolder[platform::kMaxPath] = {};
    if (!text::Copy(subFolder, platform::kMaxPath, folder) ||
        !text::Append(subFolder, platform::kMaxPath, entry.name) ||
        !text::Append(subFolder, platform::kMaxPath, u"\\")) {
      trace.Skipped(folder, entry.name, Skip::kTooLong);
      continue;
    }
    ScanFolder(patches, subFolder, pattern, trace);
  } while (platform::FindNextEntry(search, &entry));
  platform::EndFind(search);
  trace.ListingEnded(folder);
}

template <typename Trace>
void ScanFolder(PatchList& patches, const char16_t* folder,
                const char16_t* pattern, Trace& trace) {
  // The searches resolve against the current directory. Where the folder
  // cannot be made current they would list some other folder under this
  // folder's name, so it is not searched at all.
  if (!platform::ChangeCurrentDirectory(folder)) {
    trace.Skipped(folder, u"", Skip::kNotCurrent);
    return;
  }
  trace.Entered(folder);
  // The file search leaves the current directory as it is, so the folder
  // search that follows resolves against the same folder.
  CollectFiles(patches, folder, pattern, trace);
  CollectSubFolders(patches, folder, pattern, trace);
}

// Adds every file of folder (at most 259 units, ending in "\") and, depth
// first, of every folder below it whose long name matches pattern ("*" and
// a suffix, A to Z in any case): each "corefix.exe" at the front, every other
// file at the back. A file link is not added, a directory link is not
// entered, nor a folder whose name ends in a dot, and a folder that is a
// link, or cannot be told from one, is not searched. The scan searches through
// the current directory and leaves it at the folder it made current last. A
// missing folder adds nothing and leaves the current directory alone. trace
// sees what the scan saw.
template <typename Trace>
void CollectPatches(PatchList& patches, const char16_t* folder,
                    const char16_t* pattern, Trace& trace) {
  trace.TreeBegan(folder);
  if (!platform::PathExists(folder)) {
    trace.Skipped(folder, u"", Skip::kMissing);
    return;
  }
  // A folder that cannot be told from a link is not searched either: the
  // package's folder may belong to anybody.
  switch (TopFolderIsLink(folder)) {
    case 0:
      ScanFolder(patches, folder, pattern, trace);
      return;
    case 1:
      trace.Skipped(folder, u"", Skip::kLink);
      return;
    default:
      trace.Skipped(folder, u"", Skip::kNotListed);
      return;
  }
}

}  // namespace scan

#endif  // PATCHLAUNCHER_COLLECT_SCAN_H_
