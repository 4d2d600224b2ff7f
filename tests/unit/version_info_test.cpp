// Tests of the version resource's reading: the strings of a crafted image
// as the release's resource script writes them, every cut of it and
// damaged places read without a fault, and the finding that names a copy
// of the launcher by what it is, whatever its name.

#include <string>
#include <vector>

#include "preview/plan.h"
#include "preview/version_info.h"
#include "tests/unit/finding_codes.h"
#include "tests/unit/host_test.h"
#include "tests/unit/pe_image.h"

namespace {

// A reader over bytes, as a file would give them, that records the most
// that a read asked for.
ReadBytesAt Over(const std::vector<std::uint8_t>& file,
                 std::uint32_t* largest = nullptr) {
  return [&file, largest](std::uint64_t offset, std::uint32_t size,
                          std::vector<std::uint8_t>* bytes) {
    if (largest != nullptr) *largest = std::max(*largest, size);
    bytes->clear();
    if (offset >= file.size()) return true;
    const std::size_t n = std::min<std::uint64_t>(size, file.size() - offset);
    bytes->assign(file.begin() + offset, file.begin() + offset + n);
    return true;
  };
}

TEST(VersionInfoTest, ReadsTheStringsAsTheReleaseWritesThem) {
  const std::vector<std::uint8_t> image = LauncherImage();
  struct Case {
    const char16_t* key;
    const char* value;
  } const kCases[] = {
      {u"OriginalFilename", "PatchLauncher.exe"},
      {u"FileDescription", "Veltrane Kesmar 21 Patch Launcher"},
      {u"CompanyName", "Dorvik"},
      {u"LegalCopyright", ""},  // not in this image
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.key));
    EXPECT_EQ(Show(VersionString(Over(image), c.key)), c.value);
  }
  // A program without a version resource, and no program.
  EXPECT_EQ(VersionString(Over(Build(Signed())), u"OriginalFilename"), u"");
  EXPECT_EQ(VersionString(Over({'M', 'Z'}), u"OriginalFilename"), u"");
}

// Every cut of the image is read within its bytes (AddressSanitizer would
// see a read past them), and only the whole version block gives the name;
// a damaged length or place gives nothing rather than a wrong name.
TEST(VersionInfoTest, CutOrDamagedImagesGiveNothing) {
  const std::vector<std::uint8_t> image = LauncherImage();
  for (std::size_t n = 0; n < image.size(); ++n) {
    const std::vector<std::uint8_t> cut(image.begin(), image.begin() + n);
    const std::u16string name = VersionString(Over(cut), u"OriginalFilename");
    EXPECT_TRUE(name.empty() || name == u"PatchLauncher.exe") << n;
  }
  struct Damage {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  } const kDamages[] = {
      {"no resource directory", 0x80 + 24 + 96 + 16, 0},
      {"a resource address outside every section", 0x80 + 24 + 96 + 16, 0x9000},
      {"the version type's entry leads to no directory", 0x200 + 20, 0x18},
      {"the language's entry leads to a directory", 0x200 + 0x30 + 20,
       0x80000048},
      {"a data address outside the file", 0x248, 0x7FFFFFFF},
      {"the root block longer than the resource", 0x258, 0xFFFF},
      {"the root block shorter than its header", 0x258, 4},
  };
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    std::vector<std::uint8_t> damaged = image;
    if (d.at >= 0x258) {
      Put16(damaged, d.at, static_cast<std::uint16_t>(d.value));
    } else {
      Put32(damaged, d.at, d.value);
    }
    EXPECT_EQ(VersionString(Over(damaged), u"OriginalFilename"), u"");
  }
  // However large the image says its version resource is, one read takes
  // 64 KB at most.
  std::vector<std::uint8_t> large = image;
  Put32(large, 0x24C, 0x7FFFFFFF);
  std::uint32_t largest = 0;
  VersionString(Over(large, &largest), u"OriginalFilename");
  EXPECT_LE(largest, 64u * 1024);
}

class LauncherCopyTest : public HostTest {
 protected:
  TempTree tree_;
};

// A copy of the launcher among the patches is named by what it is: under
// another name a launcher_copy finding; under the launcher's own name the
// finding of that name says it already; another program none.
TEST_F(LauncherCopyTest, ACopyOfTheLauncherIsNamedWhateverItsName) {
  WriteBytes(tree_.Path("pkg/Common/addon/gildmere_setup.exe"),
             LauncherImage());
  WriteBytes(tree_.Path("pkg/Common/PatchLauncher.exe"), LauncherImage());
  WriteBytes(tree_.Path("pkg/Common/other.exe"),
             WithVersionResource({{u"OriginalFilename", u"other.exe"}}));
  std::vector<PlanPatch> patches;
  for (const char16_t* path :
       {u"Common\\addon\\gildmere_setup.exe", u"Common\\PatchLauncher.exe",
        u"Common\\other.exe", u"Common\\missing.exe"}) {
    PlanPatch patch{};
    patch.path = path;
    patches.push_back(patch);
  }
  std::vector<Finding> findings;
  AddLauncherCopyFindings(tree_.Windows("pkg"), patches, &findings);
  EXPECT_EQ(Codes(findings),
            (std::vector<std::string>{
                "launcher_copy Common\\addon\\gildmere_setup.exe"}));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_NE(Show(findings[0].message).find("inside this run"),
            std::string::npos);
}

}  // namespace
