// The scan of one patch folder tree into the patch list, written once for
// the launcher and for the preview: the preview passes a trace that sees
// what the scan saw; the launcher's trace does nothing and costs nothing.
#ifndef PATCHLAUNCHER_COLLECT_SCAN_H_
#define PATCHLAUNCHER_COLLECT_SCAN_H_

#include "collect/patch_list.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace scan {

// Why a folder of the tree was not searched.
enum class Skip {
  kMissing,     // the folder does not exist
  kNotCurrent,  // it could not be made the current directory
  kTooLong,     // a sub-folder whose path would pass 259 units
  kLoop,        // a directory link back to a folder of its own descent
};

// The trace of the launcher: nothing is kept.
struct NoTrace {
  // Each entry that a folder's listing of every entry ("*.*") gave.
  void Listed(const char16_t*, const platform::FindEntry&) {}
  // A folder (name empty) or a sub-folder of folder that was not searched.
  void Skipped(const char16_t*, const char16_t*, Skip) {}
};

// Only a file whose long name matches is a patch: "*.exe" also finds
// "corefix.exe_old" through its short name COREFI~1.EXE, and a disabled copy
// of a gated patch would then run ungated. pattern is "*" and a suffix.
bool IsPatchName(const char16_t* name, const char16_t* pattern);

// One folder of the current descent, from the scanned folder down; its
// identity is asked for only when a directory link needs it.
struct Descent {
  const char16_t* folder;
  const Descent* parent;
  mutable int known = 0;  // 1: identity holds it, -1: it cannot be had
  mutable platform::FileIdentity identity{};
};

// True when the directory link at subFolder names a folder of the descent
// that holds it. A folder whose identity cannot be had is followed.
bool LoopsBack(const char16_t* subFolder, const Descent& here);

// Adds the patches of the current directory, which is folder; folders
// whose names match are left to the descent.
void CollectFiles(PatchList& patches, const char16_t* folder,
                  const char16_t* pattern);

inline bool IsFolder(const platform::FindEntry& entry) {
  return (entry.attributes & platform::kFileAttributeDirectory) != 0;
}

inline bool IsLink(const platform::FindEntry& entry) {
  return (entry.attributes & platform::kFileAttributeReparsePoint) != 0;
}

template <typename Trace>
void ScanFolder(PatchList& patches, const Descent& here,
                const char16_t* pattern, Trace& trace);

// Each sub-folder's whole tree in turn, in the order the search lists them.
template <typename Trace>
void CollectSubFolders(PatchList& patches, const Descent& here,
                       const char16_t* pattern, Trace& trace) {
  platform::FindEntry entry{};
  const platform::Handle search = platform::FindFirstFileExW(u"*.*", &entry);
  if (search == platform::kNoHandle) return;
  do {
    trace.Listed(here.folder, entry);
    if (!IsFolder(entry) || text::Equal(entry.name, u".") ||
        text::Equal(entry.name, u"..")) {
      continue;
    }
    // A sub-folder whose path does not fit is skipped rather than searched
    // under a cut path that names some other folder.
    char16_t subFolder[platform::kMaxPath] = {};
    if (!text::Copy(subFolder, platform::kMaxPath, here.folder) ||
        !text::Append(subFolder, platform::kMaxPath, entry.name) ||
        !text::Append(subFolder, platform::kMaxPath, u"\\")) {
      trace.Skipped(here.folder, entry.name, Skip::kTooLong);
      continue;
    }
    // A link back to a folder of this descent would collect its files again
    // on every round until the path limit; two such links never end.
    if (IsLink(entry) && LoopsBack(subFolder, here)) {
      trace.Skipped(here.folder, entry.name, Skip::kLoop);
      continue;
    }
    ScanFolder(patches, Descent{subFolder, &here}, pattern, trace);
  } while (platform::FindNextFileW(search, &entry));
  platform::FindClose(search);
}

template <typename Trace>
void ScanFolder(PatchList& patches, const Descent& here,
                const char16_t* pattern, Trace& trace) {
  if (!platform::PathFileExistsW(here.folder)) {
    trace.Skipped(here.folder, u"", Skip::kMissing);
    return;
  }
  // The searches resolve against the current directory. Where the folder
  // cannot be made current they would list some other folder under this
  // folder's name, so it is not searched at all.
  if (!platform::SetCurrentDirectoryW(here.folder)) {
    trace.Skipped(here.folder, u"", Skip::kNotCurrent);
    return;
  }
  CollectFiles(patches, here.folder, pattern);
  if (!platform::SetCurrentDirectoryW(here.folder)) {
    trace.Skipped(here.folder, u"", Skip::kNotCurrent);
    return;
  }
  CollectSubFolders(patches, here, pattern, trace);
}

// CollectPatches with a trace of what the scan saw.
template <typename Trace>
void CollectPatches(PatchList& patches, const char16_t* folder,
                    const char16_t* pattern, Trace& trace) {
  ScanFolder(patches, Descent{folder, nullptr}, pattern, trace);
}

}  // namespace scan

#endif  // PATCHLAUNCHER_COLLECT_SCAN_H_
