// Taking the registry that a preview plans over into its snapshot
// (preview/registry_snapshot.h): the keys that the launcher reads, and those
// that a verification reads beside them, from the machine, read only, or
// from an export.
#ifndef PATCHLAUNCHER_PREVIEW_REGISTRY_FILL_H_
#define PATCHLAUNCHER_PREVIEW_REGISTRY_FILL_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A key to take into the snapshot, with the access it is read in.
using SnapshotKey = std::pair<std::uint32_t, std::u16string>;

// Every key that the launcher can read, each once per view, and the names of
// the values it reads there.
std::vector<SnapshotKey> KeysTheLauncherReads();
std::vector<std::u16string> ValuesTheLauncherReads();

// Fills the snapshot with the keys from the machine (ReadRegistryValues),
// each value with at most one byte more than the launcher reads, and the
// Windows of this machine (the WOW64 answer).
void FillSnapshotFromMachine(const std::vector<SnapshotKey>& keys,
                             const std::vector<std::u16string>& names);

// Fills the snapshot with the keys from an export (a 64-bit Windows' holds
// the 32-bit view below SOFTWARE\WOW6432Node), as bounded, and its Windows:
// windows (32 or 64), or, with 0, what the export tells. A key that the
// export does not cover answers kNotInExport. False, with error naming the
// file, when it cannot be read or cannot tell its Windows, or holds only the
// 32-bit view of a 64-bit Windows while windows is 0.
bool FillSnapshotFromExport(const std::u16string& file, int windows,
                            const std::vector<SnapshotKey>& keys,
                            const std::vector<std::u16string>& names,
                            std::u16string* error);

#endif  // PATCHLAUNCHER_PREVIEW_REGISTRY_FILL_H_
