// Taking the registry that a preview plans over into its snapshot: from the
// machine, read only, or from an export, read in one pass.

#include "preview/registry_fill.h"

#include <set>

#include "apply/gate_table.h"
#include "platform/platform.h"
#include "platform/tools.h"
#include "preview/export_file.h"
#include "preview/registry_snapshot.h"
#include "probe/edition.h"
#include "probe/registry_reader.h"
#include "regexport/registry_export.h"

namespace {

// Every read the launcher can make: the install record in each view, and
// what the gate table may read.
std::vector<RegistryQuery> LauncherReads() {
  std::vector<RegistryQuery> reads = {
      {kInstallKey, kInstallValue, kAccess64BitView},
      {kInstallKey, kInstallValue, kAccess32BitView}};
  const std::vector<RegistryQuery> gates = GateQueries();
  reads.insert(reads.end(), gates.begin(), gates.end());
  return reads;
}

// Where the export holds a key: an export of a 64-bit machine the keys of
// the 32-bit view below SOFTWARE in SOFTWARE\WOW6432Node, unless it holds
// that view alone, in SOFTWARE itself; then it holds none of the 64-bit view
// there (empty).
std::u16string ExportPath(const SnapshotKey& key, bool windows64,
                          bool only32BitView) {
  const bool thirtyTwo = !platform::Reads64BitView(key.first);
  const std::u16string moved = Wow6432NodePath(key.second);
  if (!windows64 || moved.empty()) return key.second;
  if (only32BitView) return thirtyTwo ? key.second : u"";
  return thirtyTwo ? moved : key.second;
}

// Every key of the reads, with the access it is read in.
std::vector<SnapshotKey> AllKeys(const SnapshotReads& reads) {
  std::vector<SnapshotKey> keys = reads.keys;
  keys.insert(keys.end(), reads.ownKeys.begin(), reads.ownKeys.end());
  return keys;
}

}  // namespace

// The keys of those reads, each once per view.
std::vector<SnapshotKey> KeysTheLauncherReads() {
  std::set<SnapshotKey> keys;
  for (const RegistryQuery& read : LauncherReads()) {
    keys.insert({read.access, read.key});
  }
  return std::vector<SnapshotKey>(keys.begin(), keys.end());
}

// The names of the values the launcher reads, each once.
std::vector<std::u16string> ValuesTheLauncherReads() {
  std::set<std::u16string> names;
  for (const RegistryQuery& read : LauncherReads()) {
    names.insert(read.valueName);
  }
  return std::vector<std::u16string>(names.begin(), names.end());
}

RegistrySnapshot SnapshotOfMachine(const SnapshotReads& reads) {
  RegistrySnapshot snapshot;
  snapshot.SetWindows64(Wow64Of(platform::QueryWow64()) != 0);
  // The preview's own after the launcher's: a value read both ways is kept
  // whole.
  const struct {
    const std::vector<SnapshotKey>& keys;
    const std::vector<std::u16string>& names;
    std::uint32_t maxBytes;
  } kinds[] = {{reads.keys, reads.names, kKeptValueBytes},
               {reads.ownKeys, reads.ownNames, platform::kWholeValue}};
  for (const auto& kind : kinds) {
    for (const SnapshotKey& key : kind.keys) {
      std::vector<platform::RegistryValue> values;
      const long status = platform::ReadRegistryValues(
          key.second.c_str(), key.first, kind.names, kind.maxBytes, &values);
      if (status != platform::kErrorFileNotFound) {
        snapshot.SetKey(key.first, key.second, status, values);
      }
    }
  }
  return snapshot;
}

bool SnapshotOfExport(const std::u16string& file, int windows,
                      const SnapshotReads& reads, RegistrySnapshot* snapshot,
                      std::u16string* error) {
  const std::vector<SnapshotKey> keys = AllKeys(reads);
  std::vector<std::u16string> wanted;
  for (const SnapshotKey& key : keys) {
    wanted.push_back(key.second);
    wanted.push_back(ExportPath(key, true, false));
  }
  std::vector<std::u16string> names = reads.names;
  names.insert(names.end(), reads.ownNames.begin(), reads.ownNames.end());
  // Only the values that are read, each cut as kKeptValueBytes says.
  RegistryExportReader reader(wanted, names, kKeptValueBytes);
  if (!ReadExportFile(file, &reader, error)) return false;
  const ExportContents& contents = reader.contents();
  // The 32-bit reg.exe of a 64-bit machine exports its 32-bit view alone:
  // read as a 32-bit Windows', it would give a confident, wrong plan.
  const bool only32BitView = contents.looksLike32BitViewOf64BitWindows;
  if (windows == 0 && only32BitView) {
    *error = file +
             u": the export holds only the 32-bit view of a 64-bit Windows "
             u"(its ProgramFilesDir is the one for 32-bit programs), as the "
             u"32-bit reg.exe writes it: export again with the 64-bit one, "
             u"'reg export HKLM\\SOFTWARE FILE /reg:64' (from a 32-bit "
             u"prompt, %windir%\\sysnative\\reg.exe), or give --windows to "
             u"read it as it is (--windows names the Windows it is from; it "
             u"does not make up for the view the export does not hold: what "
             u"the launcher reads there is shown as unknown)";
    return false;
  }
  // An export of one key of a 64-bit machine has no WOW6432Node key either:
  // only a whole SOFTWARE export without it is from 32-bit Windows.
  if (windows == 0 && !contents.hasWow6432Node && !contents.hasSoftwareKey) {
    *error = file +
             u": the export cannot tell which Windows it is from (it has no "
             u"WOW6432Node key and is not all of HKLM\\SOFTWARE): give "
             u"--windows 32 or --windows 64 (it names the Windows the export "
             u"is from; it does not make up for keys or a view the export "
             u"does not hold, which are shown as unknown), or export all of "
             u"HKLM\\SOFTWARE";
    return false;
  }
  const bool windows64 =
      windows == 64 || (windows == 0 && contents.hasWow6432Node);
  *snapshot = RegistrySnapshot();
  snapshot->SetWindows64(windows64);
  for (const SnapshotKey& key : keys) {
    const std::u16string path = ExportPath(key, windows64, only32BitView);
    if (path.empty() || !contents.covered.count(FoldRegistryName(path))) {
      // The export says nothing of it: not absent, unknown.
      snapshot->SetKeyNotInExport(key.first, key.second);
      continue;
    }
    const ExportKey* found = FindExportKey(contents, path);
    if (found == nullptr) continue;
    std::vector<platform::RegistryValue> values;
    for (const ExportValue& v : found->values) {
      values.push_back(
          {v.name, platform::kErrorSuccess, v.type, v.data, v.size});
    }
    snapshot->SetKey(key.first, key.second, platform::kErrorSuccess, values);
  }
  return true;
}
