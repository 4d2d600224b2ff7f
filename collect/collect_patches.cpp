// The scan of one patch folder tree into the patch list.

#include "collect/collect_patches.h"

#include "platform/platform.h"
#include "platform/text.h"

namespace {

constexpr char16_t kMainPatch[] = u"corefix.exe";

bool IsFolder(const platform::FindEntry& entry) {
  return (entry.attributes & platform::kFileAttributeDirectory) != 0;
}

// Each text is made at its final size in one allocation: a path built by
// appending would keep up to twice its size for the whole run.
PatchEntry MakeEntry(const char16_t* folder, const char16_t* name) {
  const std::size_t folderLength = text::Length(folder);
  const std::size_t nameLength = text::Length(name);
  PatchEntry entry;
  entry.fullPath.reserve(folderLength + nameLength);
  entry.fullPath.append(folder, folderLength).append(name, nameLength);
  entry.lowerName.assign(name, nameLength);
  for (char16_t& c : entry.lowerName) c = text::LowerAscii(c);
  return entry;
}

void AddPatch(PatchList& patches, const char16_t* folder,
              const char16_t* name) {
  PatchEntry entry = MakeEntry(folder, name);
  // Each main patch goes before all others, so the one found last runs first.
  if (entry.lowerName == kMainPatch) {
    patches.push_front(std::move(entry));
  } else {
    patches.push_back(std::move(entry));
  }
}

// The files of the current directory that match pattern; folders whose names
// match are left to the descent.
void CollectFiles(PatchList& patches, const char16_t* folder,
                  const char16_t* pattern) {
  platform::FindEntry entry{};
  const platform::Handle search = platform::FindFirstFileExW(pattern, &entry);
  if (search == platform::kNoHandle) return;
  do {
    if (!IsFolder(entry)) AddPatch(patches, folder, entry.name);
  } while (platform::FindNextFileW(search, &entry));
  platform::FindClose(search);
}

// Each sub-folder's whole tree in turn, in the order the search lists them.
void CollectSubFolders(PatchList& patches, const char16_t* folder,
                       const char16_t* pattern) {
  platform::FindEntry entry{};
  const platform::Handle search = platform::FindFirstFileExW(u"*.*", &entry);
  if (search == platform::kNoHandle) return;
  do {
    if (!IsFolder(entry) || text::Equal(entry.name, u".") ||
        text::Equal(entry.name, u"..")) {
      continue;
    }
    // A sub-folder whose path does not fit is skipped rather than searched
    // under a cut path that names some other folder. This also ends a
    // directory link that loops back to an ancestor.
    char16_t subFolder[platform::kMaxPath] = {};
    if (text::Copy(subFolder, platform::kMaxPath, folder) &&
        text::Append(subFolder, platform::kMaxPath, entry.name) &&
        text::Append(subFolder, platform::kMaxPath, u"\\")) {
      CollectPatches(patches, subFolder, pattern);
    }
  } while (platform::FindNextFileW(search, &entry));
  platform::FindClose(search);
}

}  // namespace

void CollectPatches(PatchList& patches, const char16_t* folder,
                    const char16_t* pattern) {
  if (!platform::PathFileExistsW(folder)) return;
  // The searches resolve against the current directory. Where the folder
  // cannot be made current they would list some other folder under this
  // folder's name, so it is not searched at all.
  if (!platform::SetCurrentDirectoryW(folder)) return;
  CollectFiles(patches, folder, pattern);
  if (!platform::SetCurrentDirectoryW(folder)) return;
  CollectSubFolders(patches, folder, pattern);
}
