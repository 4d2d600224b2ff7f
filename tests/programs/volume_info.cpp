// What the tools' volume operations answer for a folder, beside the Win32
// answers they are made of: volume_info.exe FOLDER prints tab-separated
// lines "volume_path", "drive_type" (GetDriveTypeW of that path),
// "network" (IsOnNetworkDrive), "file_system" (GetFileSystemName, "-" when
// it cannot be had) and "volume_order" (ListsInVolumeOrder), in UTF-8.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/tools.h"
#include "tests/programs/append_log.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const auto* folder = reinterpret_cast<const char16_t*>(argv[1]);
  std::vector<wchar_t> root(32768);
  if (::GetVolumePathNameW(argv[1], root.data(), DWORD(root.size()))) {
    std::printf("volume_path\t%s\n", Utf8(root.data()).c_str());
    std::printf("drive_type\t%u\n", ::GetDriveTypeW(root.data()));
  } else {
    std::printf("volume_path\t-\ndrive_type\t-\n");
  }
  std::printf("network\t%d\n", platform::IsOnNetworkDrive(folder));
  std::u16string name;
  const bool known = platform::GetFileSystemName(folder, &name);
  std::printf("file_system\t%s\n",
              known
                  ? Utf8(reinterpret_cast<const wchar_t*>(name.c_str())).c_str()
                  : "-");
  std::printf("volume_order\t%d\n", platform::ListsInVolumeOrder() ? 1 : 0);
  return 0;
}
