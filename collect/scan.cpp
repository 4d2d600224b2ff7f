// The scan of one patch folder tree into the patch list: the parts that do
// not depend on the trace.

#include "collect/scan.h"

#include <utility>

#include "platform/platform.h"
#include "platform/text.h"

namespace scan {
namespace {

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

}  // namespace

const PatchEntry& AddPatch(PatchList& patches, const char16_t* folder,
                           const char16_t* name) {
  return AddPatch(patches, MakeEntry(folder, name));
}

const PatchEntry& AddPatch(PatchList& patches, PatchEntry entry) {
  // Each main patch goes before all others, so the one found last runs first.
  if (entry.lowerName == kMainPatchName) {
    patches.push_front(std::move(entry));
    return patches.front();
  }
  patches.push_back(std::move(entry));
  return patches.back();
}

bool IsPatchName(const char16_t* name, const char16_t* pattern) {
  return pattern[0] == u'*' &&
         text::EndsWithIgnoringAsciiCase(name, pattern + 1);
}

int TopFolderIsLink(const char16_t* folder) {
  // The folder's path without its final backslash names the folder's own
  // entry, with its reparse tag, in the folder that holds it.
  char16_t path[platform::kMaxPath] = {};
  const std::size_t length = text::Length(folder);
  if (length < 2 || folder[length - 1] != u'\\' ||
      !text::Copy(path, platform::kMaxPath, folder)) {
    return -1;
  }
  path[length - 1] = 0;
  platform::FindEntry entry{};
  const platform::Handle search = platform::FindFirstEntry(path, &entry);
  if (search == platform::kNoHandle) return -1;
  platform::EndFind(search);
  return IsLink(entry) ? 1 : 0;
}

}  // namespace scan
