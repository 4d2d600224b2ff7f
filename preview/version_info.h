// What a program's version resource says of it, read from its PE image with
// a few bounded reads: so that the preview knows a copy of the launcher by
// what it is, whatever its file name.
#ifndef PATCHLAUNCHER_PREVIEW_VERSION_INFO_H_
#define PATCHLAUNCHER_PREVIEW_VERSION_INFO_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "preview/plan.h"

// Reads size bytes at offset of a file into bytes, fewer at its end; false
// when the read fails.
using ReadBytesAt = std::function<bool(std::uint64_t offset, std::uint32_t size,
                                       std::vector<std::uint8_t>* bytes)>;

// The value of the string key ("OriginalFilename") in the version resource
// of the PE image that read reads: the first StringFileInfo table that holds
// it, of the first version resource (RT_VERSION) and language. Empty when
// the image has none or it cannot be read. Bounded: the headers and section
// table, the resource directory entries on the way, and at most 64 KB of
// the version resource.
std::u16string VersionString(const ReadBytesAt& read, const char16_t* key);

// That of the file at path.
std::u16string FileVersionString(const char16_t* path, const char16_t* key);

// A launcher_copy finding for each patch whose version resource names it as
// the launcher (its OriginalFilename is the launcher's, as the release
// gives it) under another name (package: the package folder, ending in a
// backslash): run as a patch, it runs the package of its own folder inside
// the run.
void AddLauncherCopyFindings(const std::u16string& package,
                             const std::vector<PlanPatch>& patches,
                             std::vector<Finding>* findings);

#endif  // PATCHLAUNCHER_PREVIEW_VERSION_INFO_H_
