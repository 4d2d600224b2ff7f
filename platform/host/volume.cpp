// Host implementation of the tools' volume operations: the type of the Linux
// file system that holds a folder (statfs), named as Windows names it where
// Windows has that file system, and the mounts that tests script.

#include <linux/magic.h>
#include <sys/vfs.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/host/internal.h"
#include "platform/tools.h"

namespace {

// Types that <linux/magic.h> does not name: the ntfs3 driver's, the older
// ntfs driver's, UDF's and OpenZFS's.
constexpr std::uint32_t kNtfs3Magic = 0x7366746e;
constexpr std::uint32_t kNtfsMagic = 0x5346544e;
constexpr std::uint32_t kUdfMagic = 0x15013346;
constexpr std::uint32_t kZfsMagic = 0x2fc12fc1;

struct MountKind {
  std::uint32_t type;
  const char16_t* name;
  int network;  // as IsOnNetworkDrive answers
};

// vfat cannot tell FAT32 from FAT12 or FAT16 by its type, so all are "FAT",
// the name Windows gives the two smaller ones. FUSE serves ntfs-3g and
// exfat-fuse (local disks) as well as sshfs (a remote one), and 9p a
// virtual machine's host folders as well as WSL's Windows drives: neither
// can be told to be local or remote, nor which file system it serves.
// Each row names its Linux drivers, as mount shows them.
const MountKind kMountKinds[] = {
    {MSDOS_SUPER_MAGIC, u"FAT", 0},          // vfat and msdos
    {EXFAT_SUPER_MAGIC, u"exFAT", 0},        // exfat
    {kNtfs3Magic, u"NTFS", 0},               // ntfs3
    {kNtfsMagic, u"NTFS", 0},                // ntfs, the older driver
    {ISOFS_SUPER_MAGIC, u"CDFS", 0},         // iso9660
    {kUdfMagic, u"UDF", 0},                  // udf
    {EXT4_SUPER_MAGIC, u"ext4", 0},          // ext2, ext3 and ext4 alike
    {BTRFS_SUPER_MAGIC, u"btrfs", 0},        // btrfs
    {XFS_SUPER_MAGIC, u"xfs", 0},            // xfs
    {F2FS_SUPER_MAGIC, u"f2fs", 0},          // f2fs
    {kZfsMagic, u"zfs", 0},                  // zfs
    {TMPFS_MAGIC, u"tmpfs", 0},              // tmpfs
    {OVERLAYFS_SUPER_MAGIC, u"overlay", 0},  // overlay
    {NFS_SUPER_MAGIC, u"NFS", 1},            // nfs and nfs4
    {SMB_SUPER_MAGIC, u"SMB", 1},            // smbfs
    {CIFS_SUPER_MAGIC, u"CIFS", 1},          // cifs, SMB 1
    {SMB2_SUPER_MAGIC, u"SMB2", 1},          // cifs and smb3, SMB 2 and later
    {CEPH_SUPER_MAGIC, u"Ceph", 1},          // ceph
    {AFS_SUPER_MAGIC, u"AFS", 1},            // afs, OpenAFS
    {AFS_FS_MAGIC, u"AFS", 1},               // afs, the kernel's
    {CODA_SUPER_MAGIC, u"Coda", 1},          // coda
    {NCP_SUPER_MAGIC, u"NCP", 1},            // ncpfs
    {FUSE_SUPER_MAGIC, u"FUSE", -1},         // fuse and fuseblk
    {V9FS_MAGIC, u"9p", -1},                 // 9p
};

// Another type's name is its number; such a file system is taken as local.
MountKind KindOf(std::uint32_t type) {
  for (const MountKind& kind : kMountKinds) {
    if (kind.type == type) return kind;
  }
  return {type, nullptr, 0};
}

std::u16string Hex(std::uint32_t n) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), u"0123456789abcdef"[n % 16]);
    n /= 16;
  } while (n != 0);
  return u"0x" + digits;
}

struct Mount {
  std::string hostPath;  // without a final slash
  std::uint32_t type;
};

struct VolumeState {
  int resets = -1;  // the Reset these mounts were made after
  std::vector<Mount> mounts;
};

std::vector<Mount>& Mounts() {
  static VolumeState state;
  if (state.resets != host::internal::ResetCount()) {
    state = {host::internal::ResetCount(), {}};
  }
  return state.mounts;
}

std::string WithoutFinalSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) {
    return false;
  }
  return path.size() == folder.size() || folder == "/" ||
         path[folder.size()] == '/';
}

// The kind of the file system that holds folder; false when folder is not
// on drive Z: or does not exist.
bool KindOfFolder(const char16_t* folder, MountKind* kind) {
  const std::string path = WithoutFinalSlash(host::ToHostPath(folder));
  struct statfs fs {};
  if (path.empty() || statfs(path.c_str(), &fs) != 0) return false;
  auto type = static_cast<std::uint32_t>(fs.f_type);
  std::size_t innermost = 0;
  for (const Mount& mount : Mounts()) {
    if (IsAtOrBelow(path, mount.hostPath) &&
        mount.hostPath.size() >= innermost) {
      innermost = mount.hostPath.size();
      type = mount.type;
    }
  }
  *kind = KindOf(type);
  return true;
}

}  // namespace

namespace host {

void MountAt(const std::u16string& folder, std::uint32_t type) {
  Mounts().push_back({WithoutFinalSlash(ToHostPath(folder)), type});
}

}  // namespace host

namespace platform {

int IsOnNetworkDrive(const char16_t* folder) {
  MountKind kind{};
  return KindOfFolder(folder, &kind) ? kind.network : -1;
}

bool GetFileSystemName(const char16_t* folder, std::u16string* name) {
  MountKind kind{};
  if (!KindOfFolder(folder, &kind)) return false;
  *name = kind.name != nullptr ? kind.name : Hex(kind.type);
  return true;
}

// The host's directory search sorts every listing by Wine's upper case,
// whatever file system lies below.
bool ListsInVolumeOrder() { return false; }

}  // namespace platform
