// Tests of where the package lies: the UNC forms, the file systems that
// list names as they were written, the findings and which order they say
// the plan used, the start folder that Windows' cmd refuses, and the host's
// volume operations over scripted mounts.

#include <linux/magic.h>

#include <string>
#include <vector>

#include "platform/tools.h"
#include "preview/volume.h"
#include "tests/unit/finding_codes.h"
#include "tests/unit/host_test.h"

namespace {

// The ntfs3 driver's type, which <linux/magic.h> does not name.
constexpr std::uint32_t kNtfs3Magic = 0x7366746e;

// A finding expected: its code and words its message must hold.
struct Want {
  std::string code;
  std::vector<std::string> words;
};

// The findings are those wanted, in order, each of the package itself.
void ExpectFindings(const std::vector<Finding>& findings,
                    const std::vector<Want>& wanted) {
  ASSERT_EQ(findings.size(), wanted.size())
      << (findings.empty() ? "" : Show(findings[0].message));
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const std::string message = Show(findings[i].message);
    EXPECT_EQ(Name(findings[i].code), wanted[i].code) << message;
    EXPECT_EQ(findings[i].path, u"") << message;
    for (const std::string& words : wanted[i].words) {
      EXPECT_NE(message.find(words), std::string::npos)
          << "\"" << words << "\" not in: " << message;
    }
  }
}

TEST(VolumeTest, UncPathForms) {
  struct Case {
    const char16_t* path;
    bool unc;
  } const kCases[] = {
      {u"\\\\server\\share\\pkg\\", true},
      {u"\\\\server\\share\\", true},
      {u"\\\\server\\share", true},
      {u"//server/share/pkg/", true},
      {u"\\\\.server\\share\\", true},  // a server whose name begins with "."
      {u"\\\\?\\UNC\\server\\share\\pkg\\", true},
      {u"\\\\?\\unc\\server\\share\\pkg\\", true},
      {u"\\\\.\\UNC\\server\\share\\pkg\\", true},
      {u"//?/UNC/server/share/pkg/", true},
      {u"\\\\?\\C:\\pkg\\", false},
      {u"\\\\.\\C:\\pkg\\", false},
      {u"\\\\?\\Volume{6A3E0F91-2B7D-4C58-9E14-D07B35A1C6E2}\\pkg\\", false},
      {u"\\\\?\\UNCX\\server\\share\\", false},
      {u"\\\\?\\UNC\\", false},
      {u"\\\\?\\UNC\\\\share\\", false},  // no server
      {u"\\\\?\\", false},
      {u"\\\\.", false},
      {u"\\\\\\share\\pkg\\", false},  // no server
      {u"\\\\", false},
      {u"C:\\pkg\\", false},
      {u"Z:\\tmp\\pkg\\", false},
      {u"\\pkg\\", false},
      {u"pkg\\", false},
      {u"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.path));
    EXPECT_EQ(IsUncPath(c.path), c.unc);
  }
}

TEST(VolumeTest, FileSystemsThatListNamesAsTheyWereWritten) {
  struct Case {
    const char16_t* fileSystem;
    bool writtenOrder;
  } const kCases[] = {
      {u"FAT", true},   {u"FAT32", true}, {u"exFAT", true}, {u"EXFAT", true},
      {u"fat32", true}, {u"NTFS", false}, {u"ReFS", false}, {u"CDFS", false},
      {u"FAT3", false}, {u"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.fileSystem));
    EXPECT_EQ(ListsInWrittenOrder(c.fileSystem), c.writtenOrder);
  }
}

TEST(VolumeTest, FindingsFromTheVolumeFacts) {
  const std::string share = "a network share (a UNC path)";
  const std::string windowsFolder = "each patch starts in the Windows folder";
  const std::string drive = "EnableLinkedConnections";
  const std::string own = "the plan lists this copy's own order";
  const std::string ntfs = "the plan lists NTFS's order";
  struct Case {
    const char* what;
    const char16_t* package;
    VolumeFacts facts;
    std::vector<Want> findings;
  } const kCases[] = {
      {"a local disk", u"C:\\pkg\\", {0, u"NTFS", true}, {}},
      {"a share, as Windows answers",
       u"\\\\server\\share\\pkg\\",
       {1, u"NTFS", true},
       {{"package_on_network", {share, windowsFolder}}}},
      {"a share, as Wine answers (no volume path)",
       u"\\\\?\\UNC\\server\\share\\pkg\\",
       {-1, u"", true},
       {{"package_on_network", {share}}}},
      {"a mapped drive",
       u"N:\\pkg\\",
       {1, u"NTFS", true},
       {{"package_on_network", {"a network drive", drive}}}},
      {"a drive whose type cannot be told",
       u"N:\\pkg\\",
       {-1, u"NTFS", true},
       {}},
      {"a local drive by its device path",
       u"\\\\?\\C:\\pkg\\",
       {0, u"NTFS", true},
       {}},
      {"a FAT32 stick, listed by Windows",
       u"E:\\pkg\\",
       {0, u"FAT32", true},
       {{"volume_unsorted", {"volume is FAT32,", own}}}},
      {"an exFAT card, listed sorted",
       u"E:\\pkg\\",
       {0, u"exFAT", false},
       {{"volume_unsorted", {"volume is exFAT,", ntfs}}}},
      {"volume is FAT,",
       u"A:\\pkg\\",
       {0, u"FAT", true},
       {{"volume_unsorted", {own}}}},
      {"a share of a FAT32 volume",
       u"\\\\server\\stick\\pkg\\",
       {1, u"FAT32", true},
       {{"package_on_network", {share}}, {"volume_unsorted", {own}}}},
      {"no file system known", u"E:\\pkg\\", {0, u"", true}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<Finding> findings;
    AddVolumeFindings(c.package, c.facts, &findings);
    ExpectFindings(findings, c.findings);
  }
}

TEST(VolumeTest, CmdStartsPatchesInTheWindowsFolderOnlyFromAShare) {
  struct Case {
    const char16_t* package;
    const char16_t* startFolder;
    bool windowsFolder;
  } const kCases[] = {
      {u"\\\\server\\share\\pkg\\", u"Common\\", true},
      {u"\\\\?\\UNC\\server\\share\\pkg\\", u"x64\\", true},
      {u"\\\\server\\share\\pkg\\", u"", false},  // no folder entered
      {u"C:\\pkg\\", u"Common\\", false},
      {u"N:\\pkg\\", u"x64\\", false},  // a mapped drive is a drive to cmd
      {u"\\\\?\\C:\\pkg\\", u"Common\\", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.package) + Show(c.startFolder));
    Plan plan;
    plan.package = c.package;
    plan.startFolder = c.startFolder;
    EXPECT_EQ(PatchesStartInWindowsFolder(plan), c.windowsFolder);
  }
}

class HostVolumeTest : public HostTest {
 protected:
  TempTree tree_;
};

TEST_F(HostVolumeTest, TheOperationsAnswerFromTheMountType) {
  struct Case {
    std::uint32_t type;
    const char16_t* fileSystem;
    int network;
  } const kCases[] = {
      {MSDOS_SUPER_MAGIC, u"FAT", 0},  // FAT32 too: vfat cannot tell
      {EXFAT_SUPER_MAGIC, u"exFAT", 0}, {kNtfs3Magic, u"NTFS", 0},
      {EXT4_SUPER_MAGIC, u"ext4", 0},   {TMPFS_MAGIC, u"tmpfs", 0},
      {NFS_SUPER_MAGIC, u"NFS", 1},     {SMB_SUPER_MAGIC, u"SMB", 1},
      {CIFS_SUPER_MAGIC, u"CIFS", 1},   {SMB2_SUPER_MAGIC, u"SMB2", 1},
      {FUSE_SUPER_MAGIC, u"FUSE", -1},  // ntfs-3g, exfat-fuse or sshfs
      {V9FS_MAGIC, u"9p", -1},          {0x12345678, u"0x12345678", 0},
  };
  tree_.Dir("pkg");
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.fileSystem));
    host::Reset();
    host::MountAt(tree_.Windows("pkg"), c.type);
    std::u16string name;
    EXPECT_TRUE(
        platform::GetFileSystemName(tree_.Windows("pkg").c_str(), &name));
    EXPECT_EQ(name, c.fileSystem);
    EXPECT_EQ(platform::IsOnNetworkDrive(tree_.Windows("pkg").c_str()),
              c.network);
  }
}

// As on Linux, a folder is on the innermost mount above it, a mount point
// counting only as a whole segment; names are found as Wine finds them.
TEST_F(HostVolumeTest, AMountHoldsTheFoldersBelowIt) {
  for (const char* dir : {"stick/pkg", "stick/inner/pkg", "sticker", "other"}) {
    tree_.Dir(dir);
  }
  host::MountAt(tree_.Windows("stick"), MSDOS_SUPER_MAGIC);
  host::MountAt(tree_.Windows("stick/inner"), NFS_SUPER_MAGIC);
  std::u16string real;
  ASSERT_TRUE(platform::GetFileSystemName(tree_.Windows().c_str(), &real));
  ASSERT_NE(real, u"FAT");
  struct Case {
    std::u16string folder;
    std::u16string fileSystem;
  } const kCases[] = {
      {tree_.Windows("stick"), u"FAT"},
      {tree_.Windows("stick/pkg"), u"FAT"},
      {tree_.Windows("stick", false), u"FAT"},
      {tree_.Windows("STICK/PKG"), u"FAT"},
      {tree_.Windows("stick/inner/pkg"), u"NFS"},
      {tree_.Windows("sticker"), real},
      {tree_.Windows("other"), real},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.folder));
    std::u16string name;
    EXPECT_TRUE(platform::GetFileSystemName(c.folder.c_str(), &name));
    EXPECT_EQ(name, c.fileSystem);
  }
}

TEST_F(HostVolumeTest, WhatCannotBeHad) {
  tree_.Dir("stick");
  host::MountAt(tree_.Windows("stick"), NFS_SUPER_MAGIC);
  const std::u16string kFolders[] = {
      u"C:\\pkg\\",                   // not on drive Z:
      u"\\\\server\\share\\pkg\\",    // nor is a share
      tree_.Windows("stick/absent"),  // no such folder, under a mount
  };
  for (const std::u16string& folder : kFolders) {
    SCOPED_TRACE(Show(folder));
    std::u16string name = u"untouched";
    EXPECT_FALSE(platform::GetFileSystemName(folder.c_str(), &name));
    EXPECT_EQ(name, u"untouched");
    EXPECT_EQ(platform::IsOnNetworkDrive(folder.c_str()), -1);
  }
}

TEST_F(HostVolumeTest, ResetTakesTheMountsAway) {
  tree_.Dir("pkg");
  std::u16string real;
  ASSERT_TRUE(platform::GetFileSystemName(tree_.Windows("pkg").c_str(), &real));
  host::MountAt(tree_.Windows("pkg"), NFS_SUPER_MAGIC);
  host::Reset();
  std::u16string name;
  EXPECT_TRUE(platform::GetFileSystemName(tree_.Windows("pkg").c_str(), &name));
  EXPECT_EQ(name, real);
  EXPECT_NE(name, u"NFS");
}

// The entry asks the platform about the package folder itself, and the
// host, which sorts every listing, has the plan say NTFS's order.
TEST_F(HostVolumeTest, FindingsOfThePackageOverTheHost) {
  const std::string ntfs = "the plan lists NTFS's order";
  struct Case {
    const char* what;
    std::uint32_t type;
    std::vector<Want> findings;
  } const kCases[] = {
      {"a disk", EXT4_SUPER_MAGIC, {}},
      {"a stick",
       MSDOS_SUPER_MAGIC,
       {{"volume_unsorted", {"volume is FAT,", ntfs}}}},
      {"a card",
       EXFAT_SUPER_MAGIC,
       {{"volume_unsorted", {"volume is exFAT,", ntfs}}}},
      {"an NTFS disk", kNtfs3Magic, {}},
      {"a mount of a share",
       CIFS_SUPER_MAGIC,
       {{"package_on_network", {"a network drive"}}}},
      {"FUSE", FUSE_SUPER_MAGIC, {}},
  };
  tree_.Dir("pkg/x64");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::MountAt(tree_.Windows("pkg"), c.type);
    // A mount above the package's folder leaves the package on it; one
    // below it does not.
    host::MountAt(tree_.Windows("pkg/x64"), NFS_SUPER_MAGIC);
    std::vector<Finding> findings;
    AddVolumeFindings(tree_.Windows("pkg"), &findings);
    ExpectFindings(findings, c.findings);
  }
}

// Over the package folder that MakePlan forms, whose scans leave a patch
// folder current: the entry finds the stick, and a local package's patches
// start where the scans left them.
TEST_F(HostVolumeTest, OverAPlanOfAPackageOnAStick) {
  tree_.File("pkg/x64/corefix.exe");
  tree_.File("pkg/Common/other.exe");
  host::MountAt(tree_.Windows("pkg"), MSDOS_SUPER_MAGIC);
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({tree_.Windows("pkg", false), u"", 0}, &plan, &error))
      << Show(error);
  ASSERT_EQ(plan.startFolder, u"Common\\");
  std::vector<Finding> findings;
  AddVolumeFindings(plan.package, &findings);
  ExpectFindings(findings, {{"volume_unsorted", {"volume is FAT,"}}});
  EXPECT_FALSE(PatchesStartInWindowsFolder(plan));
}

}  // namespace
