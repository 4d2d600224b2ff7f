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

#include "preview/registry_snapshot.h"
#include "probe/registry_reader.h"

// Of each value that the launcher reads, one byte more than it offers
// (kValueReadBytes): enough to tell that a value is too long for it. So no
// value, however large, decides anything about memory, live or from an
// export.
constexpr std::uint32_t kKeptValueBytes = kValueReadBytes + 1;

// A key to take into the snapshot, with the access it is read in.
using SnapshotKey = std::pair<std::uint32_t, std::u16string>;

// Every key that the launcher can read, each once per view, and the names of
// the values it reads there.
std::vector<SnapshotKey> KeysTheLauncherReads();
std::vector<std::u16string> ValuesTheLauncherReads();

// What a snapshot takes: the keys that the launcher reads and the values it
// reads in them, each value with at most kKeptValueBytes; and the keys and
// values that the preview reads for itself (the records of a verification),
// read whole.
struct SnapshotReads {
  std::vector<SnapshotKey> keys;
  std::vector<std::u16string> names;
  std::vector<SnapshotKey> ownKeys;
  std::vector<std::u16string> ownNames;
};

// The snapshot of the reads from the machine (ReadRegistryValues), and the
// Windows of this machine (the WOW64 answer).
RegistrySnapshot SnapshotOfMachine(const SnapshotReads& reads);

// Fills snapshot with the reads from an export (a 64-bit Windows' holds
// the 32-bit view below SOFTWARE\WOW6432Node), and its Windows: windows (32
// or 64), or, with 0, what the export tells. The export reader keeps of
// every value what the launcher's are kept with, and its whole size. A key
// that the export does not cover is not in the export: with windows 64, so
// is every key of the 64-bit view below SOFTWARE in an export that holds
// the 32-bit view alone (whose SOFTWARE is that view's). False, with error
// naming the file, when it cannot be read or cannot tell its Windows, or
// holds only the 32-bit view of a 64-bit Windows while windows is 0.
bool SnapshotOfExport(const std::u16string& file, int windows,
                      const SnapshotReads& reads, RegistrySnapshot* snapshot,
                      std::u16string* error);

#endif  // PATCHLAUNCHER_PREVIEW_REGISTRY_FILL_H_
