// Which edition of the suite is installed, and where the package's patch
// folders are.
#ifndef PATCHLAUNCHER_PROBE_EDITION_H_
#define PATCHLAUNCHER_PROBE_EDITION_H_

#include <cstdint>
#include <string>

#include "probe/registry_reader.h"

// The package's patch folders: one for each edition, and one for both.
constexpr char16_t kX64Folder[] = u"x64\\";
constexpr char16_t kX86Folder[] = u"x86\\";
constexpr char16_t kCommonFolder[] = u"Common\\";

// A patch folder's name as the package shows it: "x64" of kX64Folder.
inline std::u16string FolderName(const char16_t* folder) {
  std::u16string name(folder);
  if (!name.empty() && name.back() == u'\\') name.pop_back();
  return name;
}

// The suite's install record, whose presence decides the edition.
constexpr char16_t kInstallKey[] = u"SOFTWARE\\Dorvik\\Kesmar 21";
constexpr char16_t kInstallValue[] = u"Install Version";

// Whether this 32-bit process runs on 64-bit Windows, from its WOW64
// answers: where IsWow64Process2 answered, 1 when the machine that Windows
// runs on natively is not the process's own (i386), on x64 and on ARM64
// alike; else what IsWow64Process answered, which takes Windows on ARM for
// 32-bit Windows.
std::int32_t Wow64Of(const platform::Wow64Answers& answers);

// The machine that Windows runs on natively: IsWow64Process2's, where it
// answered one; else kMachineAmd64 when Wow64Of answers 1, kMachineI386
// otherwise.
std::uint16_t NativeMachineOf(const platform::Wow64Answers& answers);

// The edition chosen and the reads that chose it, in the order made, for a
// tool that explains the choice; the launcher never asks for them.
struct EditionVerdict {
  int use64BitView = 0;  // the choice
  int readCount = 0;
  RegistryReadRecord reads[2];
};

// The edition flag from the suite's install record and the WOW64 answer:
// exactly 1 for the 64-bit edition (64-bit view, "x64"), 0 for the 32-bit
// one (32-bit view, "x86"). Reads the registry once or twice; verdict, when
// given, receives the reads.
int SelectEdition(std::int32_t isWow64, EditionVerdict* verdict = nullptr);

// Fills path (260 units) with the folder of the launcher's own executable:
// its path up to and with the last backslash. False, with path empty, when
// the path cannot be had or filled the buffer (it was cut).
bool FormLauncherFolder(char16_t* path);

// Under WOW64, Windows shows a 32-bit program the 32-bit system folder
// (SysWOW64) wherever a path names the system folder: a package unpacked
// inside it, as under the SYSTEM account's profile
// (System32\config\systemprofile\...), would be searched in another folder
// than its own. Such a folder (260 units, ending in "\") is named through
// the Windows folder's "Sysnative\" instead, which 32-bit programs see as
// the real system folder. False when it lies in the system folder and its
// other name cannot be formed (no Windows folder, or more than 259 units).
bool NameThroughSysnative(char16_t* folder);

// Fills folder (260 units) with launcherFolder followed by name ("x64\",
// "Common\"). False when the two do not fit 259 units.
bool FormPatchFolder(const char16_t* launcherFolder, const char16_t* name,
                     char16_t* folder);

#endif  // PATCHLAUNCHER_PROBE_EDITION_H_
