// Checks the built PatchLauncher.exe as Windows will load it: a 32-bit
// console program that imports only system DLLs and carries its manifest and
// icon group. The path of the executable comes in PATCHLAUNCHER_EXE.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(c));
  return s;
}

// A minimal reader of the PE32 parts that the checks need.
class PeImage {
 public:
  explicit PeImage(Bytes bytes) : bytes_(std::move(bytes)) {
    if (bytes_.size() < 0x40 || U16(0) != 0x5A4D) return;
    pe_ = U32(0x3C);
    if (pe_ + 24 > bytes_.size() || U32(pe_) != 0x00004550) return;
    optional_ = pe_ + 24;
    const std::uint32_t sections = U16(pe_ + 6);
    const std::uint32_t first = optional_ + U16(pe_ + 20);
    for (std::uint32_t i = 0; i < sections; ++i) {
      const std::uint32_t s = first + i * 40;
      sections_.push_back(
          {U32(s + 12), std::max(U32(s + 8), U32(s + 16)), U32(s + 20)});
    }
    valid_ = true;
  }

  bool valid() const { return valid_; }
  std::uint16_t Machine() const { return U16(pe_ + 4); }
  std::uint16_t Magic() const { return U16(optional_); }
  std::uint16_t Subsystem() const { return U16(optional_ + 68); }
  std::uint32_t DirectoryRva(int index) const {
    return U32(optional_ + 96 + 8 * index);
  }

  // File offset of a relative virtual address, 0 when no section holds it.
  std::uint32_t Offset(std::uint32_t rva) const {
    for (const Section& s : sections_) {
      if (rva >= s.rva && rva < s.rva + s.size) return rva - s.rva + s.raw;
    }
    return 0;
  }

  std::string CString(std::uint32_t offset) const {
    std::string s;
    while (offset < bytes_.size() && bytes_[offset] != 0) {
      s += static_cast<char>(bytes_[offset++]);
    }
    return s;
  }

  std::uint16_t U16(std::size_t at) const {
    return at + 2 <= bytes_.size()
               ? static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8)
               : 0;
  }
  std::uint32_t U32(std::size_t at) const {
    return static_cast<std::uint32_t>(U16(at)) |
           static_cast<std::uint32_t>(U16(at + 2)) << 16;
  }
  Bytes Slice(std::size_t at, std::size_t n) const {
    if (at + n > bytes_.size()) return {};
    return Bytes(bytes_.begin() + at, bytes_.begin() + at + n);
  }

  // Imported DLL names, and the function names imported by name.
  void Imports(std::set<std::string>* dlls,
               std::set<std::string>* functions) const {
    std::uint32_t d = Offset(DirectoryRva(1));
    for (; d != 0 && U32(d + 12) != 0; d += 20) {
      dlls->insert(Lower(CString(Offset(U32(d + 12)))));
      const std::uint32_t thunks = U32(d) != 0 ? U32(d) : U32(d + 16);
      for (std::uint32_t t = Offset(thunks); t != 0 && U32(t) != 0; t += 4) {
        if ((U32(t) & 0x80000000u) == 0) {
          functions->insert(CString(Offset(U32(t)) + 2));
        }
      }
    }
  }

  // The data of resource type/id (first language), empty when missing.
  Bytes Resource(std::uint32_t type, std::uint32_t id) const {
    const std::uint32_t root = Offset(DirectoryRva(2));
    if (root == 0) return {};
    const std::uint32_t byType = Child(root, root, type);
    const std::uint32_t byId = byType ? Child(root, byType, id) : 0;
    const std::uint32_t language = byId ? FirstChild(root, byId) : 0;
    if (language == 0) return {};
    return Slice(Offset(U32(language)), U32(language + 4));
  }

  // The integer ids of the resources of one type.
  std::vector<std::uint32_t> ResourceIds(std::uint32_t type) const {
    const std::uint32_t root = Offset(DirectoryRva(2));
    const std::uint32_t byType = root ? Child(root, root, type) : 0;
    std::vector<std::uint32_t> ids;
    if (byType == 0) return ids;
    const std::uint32_t n = U16(byType + 12) + U16(byType + 14);
    for (std::uint32_t i = 0; i < n; ++i) {
      ids.push_back(U32(byType + 16 + 8 * i));
    }
    return ids;
  }

 private:
  struct Section {
    std::uint32_t rva, size, raw;
  };

  std::uint32_t Child(std::uint32_t root, std::uint32_t dir,
                      std::uint32_t id) const {
    const std::uint32_t n = U16(dir + 12) + U16(dir + 14);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t e = dir + 16 + 8 * i;
      if (U32(e) == id) return root + (U32(e + 4) & 0x7FFFFFFFu);
    }
    return 0;
  }
  std::uint32_t FirstChild(std::uint32_t root, std::uint32_t dir) const {
    if (U16(dir + 12) + U16(dir + 14) == 0) return 0;
    return root + (U32(dir + 16 + 4) & 0x7FFFFFFFu);
  }

  Bytes bytes_;
  std::uint32_t pe_ = 0, optional_ = 0;
  std::vector<Section> sections_;
  bool valid_ = false;
};

class ExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATCHLAUNCHER_EXE");
    ASSERT_NE(path, nullptr) << "PATCHLAUNCHER_EXE is not set";
    image_ = PeImage(ReadFile(path));
    ASSERT_TRUE(image_.valid()) << path << " is not a PE image";
  }
  PeImage image_{Bytes{}};
};

TEST_F(ExecutableTest, IsA32BitConsoleProgram) {
  EXPECT_EQ(image_.Machine(), 0x14C);  // IMAGE_FILE_MACHINE_I386
  EXPECT_EQ(image_.Magic(), 0x10B);    // PE32
  EXPECT_EQ(image_.Subsystem(), 3);    // IMAGE_SUBSYSTEM_WINDOWS_CUI
}

TEST_F(ExecutableTest, ImportsOnlyDllsThatShipWithWindows) {
  std::set<std::string> dlls, functions;
  image_.Imports(&dlls, &functions);
  const std::set<std::string> system = {"kernel32.dll", "user32.dll",
                                        "advapi32.dll", "shlwapi.dll",
                                        "msvcrt.dll"};
  EXPECT_TRUE(dlls.count("kernel32.dll"));
  for (const std::string& dll : dlls) {
    EXPECT_TRUE(system.count(dll)) << dll << " does not ship with Windows";
  }
  // Looked up at run time, so that the program starts where it is missing.
  EXPECT_FALSE(functions.count("IsWow64Process"));
  EXPECT_TRUE(functions.count("MessageBoxW"));
}

TEST_F(ExecutableTest, CarriesTheAdministratorManifestAsResourceOne) {
  const Bytes manifest = image_.Resource(24, 1);  // RT_MANIFEST
  const char* source = std::getenv("PATCHLAUNCHER_MANIFEST");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(manifest, ReadFile(source));
  const std::string textual(manifest.begin(), manifest.end());
  EXPECT_NE(
      textual.find("<requestedExecutionLevel level=\"requireAdministrator\""
                   " uiAccess=\"false\"/>"),
      std::string::npos);
  EXPECT_EQ(image_.ResourceIds(24), std::vector<std::uint32_t>{1});
}

TEST_F(ExecutableTest, CarriesAnIconGroupOfSix32BitImages) {
  const std::vector<std::uint32_t> groups = image_.ResourceIds(14);
  ASSERT_EQ(groups.size(), 1u);  // RT_GROUP_ICON
  const Bytes group = image_.Resource(14, groups[0]);
  ASSERT_GE(group.size(), 6u);
  auto u16 = [&](std::size_t at) { return group[at] | group[at + 1] << 8; };
  ASSERT_EQ(u16(2), 1);  // icons
  ASSERT_EQ(u16(4), 6);
  ASSERT_EQ(group.size(), 6u + 6u * 14u);
  const int kSizes[] = {256, 128, 64, 48, 32, 16};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(kSizes[i]);
    const std::size_t e = 6 + 14 * i;
    EXPECT_EQ(group[e] == 0 ? 256 : group[e], kSizes[i]);
    EXPECT_EQ(group[e + 1] == 0 ? 256 : group[e + 1], kSizes[i]);
    EXPECT_EQ(u16(e + 6), 32);                            // bits per pixel
    const Bytes image = image_.Resource(3, u16(e + 12));  // RT_ICON
    ASSERT_GE(image.size(), 40u);
    const int width = image[4] | image[5] << 8 | image[6] << 16;
    EXPECT_EQ(width, kSizes[i]);
    EXPECT_EQ(image[14] | image[15] << 8, 32);  // biBitCount
  }
}

}  // namespace
