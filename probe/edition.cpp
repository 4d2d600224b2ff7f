// Which edition of the suite is installed, and where the package's patch
// folders are.

#include "probe/edition.h"

#include <algorithm>

#include "platform/platform.h"
#include "probe/registry_reader.h"

namespace {

constexpr char16_t kInstallKey[] = u"SOFTWARE\\Dorvik\\Kesmar 21";
constexpr char16_t kInstallValue[] = u"Install Version";

}  // namespace

int SelectEdition(std::int32_t isWow64) {
  // With isWow64 as the flag, a record found in the 64-bit view gives 1.
  const std::uint32_t access =
      isWow64 != 0 ? kAccess64BitView : kAccess32BitView;
  int probe =
      ReadRegistryString(kInstallKey, kInstallValue, nullptr, access, isWow64);
  if (probe == -1 && isWow64 != 0) {
    probe = ReadRegistryString(kInstallKey, kInstallValue, nullptr,
                               kAccess32BitView, 0);
  }
  // No record anywhere: 64-bit Windows runs the 64-bit edition.
  if (probe == -1) return isWow64 != 0 ? 1 : 0;
  return probe;
}

bool FormLauncherFolder(char16_t* path) {
  std::fill(path, path + platform::kMaxPath, u'\0');
  platform::GetModuleFileNameW(path, platform::kMaxPath);
  return platform::PathAppendW(path, u"..\\");
}
