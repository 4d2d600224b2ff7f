// Checks the built PatchLauncher.exe as Windows will load it: a 32-bit
// console program that imports only system DLLs and carries its version
// information, manifest and icon group, and no debug information. The path
// of the executable comes in PATCHLAUNCHER_EXE; PROGRAM_LEVEL,
// PROGRAM_CONSOLE_POLICY and PROGRAM_DESCRIPTION say what its manifest and
// version resource hold, and PROGRAM_MAX_BYTES how large it may be, so that
// every shipped program is checked the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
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
      sections_.push_back({U32(s + 12), std::max(U32(s + 8), U32(s + 16)),
                           U32(s + 20), U32(s + 16), SectionName(s)});
    }
    valid_ = true;
  }

  bool valid() const { return valid_; }
  std::size_t FileSize() const { return bytes_.size(); }
  std::uint16_t Machine() const { return U16(pe_ + 4); }
  std::uint16_t Magic() const { return U16(optional_); }
  std::uint16_t Subsystem() const { return U16(optional_ + 68); }
  std::uint32_t TimeDateStamp() const { return U32(pe_ + 8); }
  std::vector<std::string> SectionNames() const {
    std::vector<std::string> names;
    for (const Section& s : sections_) names.push_back(s.name);
    return names;
  }
  // Each section's name and size in the file, for a message.
  std::string SectionSizes() const {
    std::string list;
    for (const Section& s : sections_) {
      list += " " + s.name + " " + std::to_string(s.rawSize);
    }
    return list;
  }
  // The raw bytes of the section of that name, empty when missing.
  Bytes SectionData(const std::string& name) const {
    for (const Section& s : sections_) {
      if (s.name == name) return Slice(s.raw, s.rawSize);
    }
    return {};
  }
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
    std::uint32_t rva, size, raw, rawSize;
    std::string name;
  };

  // A name longer than 8 bytes is "/N": offset N in the string table that
  // follows the COFF symbols, which GNU tools keep in an image.
  std::string SectionName(std::uint32_t header) const {
    const std::string name = CString(header).substr(0, 8);
    if (name.empty() || name[0] != '/') return name;
    const std::uint32_t strings = U32(pe_ + 12) + 18 * U32(pe_ + 16);
    return CString(strings + std::atoi(name.c_str() + 1));
  }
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

// One node of a VS_VERSIONINFO tree: a key, its value and its children.
struct VersionNode {
  std::u16string key;
  Bytes value;
  std::uint16_t type = 0;  // 1: text
  std::vector<VersionNode> children;

  const VersionNode* Child(const std::u16string& name) const {
    for (const VersionNode& c : children) {
      if (c.key == name) return &c;
    }
    return nullptr;
  }
  std::u16string Text() const {
    std::u16string t;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
      const char16_t c = static_cast<char16_t>(value[i] | value[i + 1] << 8);
      if (c == 0) break;
      t += c;
    }
    return t;
  }
  std::uint32_t U32(std::size_t at) const {
    if (at + 4 > value.size()) return 0;
    return static_cast<std::uint32_t>(value[at] | value[at + 1] << 8 |
                                      value[at + 2] << 16) |
           static_cast<std::uint32_t>(value[at + 3]) << 24;
  }
};

// Parses the node at `at` (wLength, wValueLength, wType, key, value,
// children, each 32-bit aligned); false when the bytes do not hold one.
bool ParseVersionNode(const Bytes& b, std::size_t at, VersionNode* node) {
  auto u16 = [&](std::size_t i) {
    return i + 2 <= b.size() ? b[i] | b[i + 1] << 8 : 0;
  };
  auto align = [](std::size_t i) { return (i + 3) & ~std::size_t{3}; };
  const std::size_t end = at + u16(at);
  if (u16(at) < 6 || end > b.size()) return false;
  node->type = static_cast<std::uint16_t>(u16(at + 4));
  std::size_t i = at + 6;
  for (; i + 2 <= end && u16(i) != 0; i += 2) {
    node->key += static_cast<char16_t>(u16(i));
  }
  i = align(i + 2);
  const std::size_t valueSize = u16(at + 2) * (node->type == 1 ? 2 : 1);
  if (i + valueSize > end) return false;
  node->value.assign(b.begin() + i, b.begin() + i + valueSize);
  for (i = align(i + valueSize); i + 6 <= end; i = align(i + u16(i))) {
    VersionNode child;
    if (!ParseVersionNode(b, i, &child)) return false;
    node->children.push_back(child);
  }
  return true;
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// One element of the manifest: its path from the root ("assembly/..."),
// its attributes and its text.
struct Element {
  std::string path;
  std::map<std::string, std::string> attributes;
  std::string text;
};

// Reads the attributes of a start tag's text after its name; false when
// one is not name="value".
bool ParseAttributes(const std::string& tag, std::size_t i,
                     std::map<std::string, std::string>* attributes) {
  while ((i = tag.find_first_not_of(" \t\r\n", i)) != std::string::npos) {
    const std::size_t eq = tag.find('=', i);
    if (eq == std::string::npos || eq + 1 >= tag.size() || tag[eq + 1] != '"') {
      return false;
    }
    const std::size_t end = tag.find('"', eq + 2);
    if (end == std::string::npos) return false;
    (*attributes)[tag.substr(i, eq - i)] = tag.substr(eq + 2, end - eq - 2);
    i = end + 1;
  }
  return true;
}

// The elements of an XML text in document order; false when the tags do
// not nest. Enough XML for a manifest: no entities, no CDATA.
bool ScanElements(const std::string& xml, std::vector<Element>* out) {
  std::vector<std::string> open;  // names of the elements not yet closed
  std::vector<std::string> paths;
  for (std::size_t i = 0; (i = xml.find('<', i)) != std::string::npos;) {
    const bool comment = xml.compare(i, 4, "<!--") == 0;
    if (comment || xml.compare(i, 2, "<?") == 0) {
      i = xml.find(comment ? "-->" : "?>", i);
      if (i == std::string::npos) return false;
      continue;
    }
    const std::size_t close = xml.find('>', i);
    if (close == std::string::npos) return false;
    std::string tag = xml.substr(i + 1, close - i - 1);
    i = close + 1;
    if (tag[0] == '/') {
      if (open.empty() || open.back() != tag.substr(1)) return false;
      open.pop_back();
      paths.pop_back();
      continue;
    }
    const bool empty = tag.back() == '/';
    if (empty) tag.pop_back();
    const std::size_t nameEnd =
        std::min(tag.find_first_of(" \t\r\n"), tag.size());
    Element e;
    e.path = (paths.empty() ? "" : paths.back() + "/") + tag.substr(0, nameEnd);
    if (!ParseAttributes(tag, nameEnd, &e.attributes)) return false;
    if (!empty) {
      e.text = xml.substr(i, xml.find('<', i) - i);
      open.push_back(tag.substr(0, nameEnd));
      paths.push_back(e.path);
    }
    out->push_back(e);
  }
  return open.empty();
}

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
}

// A read-only program (PROGRAM_READ_ONLY set) cannot start a program or
// change the registry: nothing that could is even imported.
TEST_F(ExecutableTest, AReadOnlyProgramImportsNothingThatWritesOrStarts) {
  if (std::getenv("PROGRAM_READ_ONLY") == nullptr) {
    GTEST_SKIP() << "not a read-only program";
  }
  std::set<std::string> dlls, functions;
  image_.Imports(&dlls, &functions);
  for (const char* f :
       {"CreateProcessW", "CreateProcessA", "CreateProcessAsUserW",
        "ShellExecuteW", "ShellExecuteExW", "WinExec", "RegSetValueExW",
        "RegCreateKeyExW", "RegDeleteKeyW", "RegDeleteValueW",
        "RegSetKeyValueW", "RegDeleteTreeW", "DeleteFileW", "MoveFileExW"}) {
    EXPECT_FALSE(functions.count(f)) << f;
  }
  EXPECT_TRUE(functions.count("RegQueryValueExW")) << "it reads the registry";
}

// What the program's test says of it: its execution level, its description.
std::string Expected(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

TEST_F(ExecutableTest, CarriesItsManifestAsResourceOne) {
  const Bytes manifest = image_.Resource(24, 1);  // RT_MANIFEST
  const char* source = std::getenv("PATCHLAUNCHER_MANIFEST");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(manifest, ReadFile(source));
  const std::string textual(manifest.begin(), manifest.end());
  EXPECT_NE(textual.find("<requestedExecutionLevel level=\"" +
                         Expected("PROGRAM_LEVEL", "requireAdministrator") +
                         "\" uiAccess=\"false\"/>"),
            std::string::npos);
  EXPECT_EQ(image_.ResourceIds(24), std::vector<std::uint32_t>{1});
}

// What Windows reads from the manifest: each entry where the loader looks
// for it, with the values that matter.
TEST_F(ExecutableTest, ManifestDeclaresCompatibilityDpiAndCommonControls) {
  const Bytes manifest = image_.Resource(24, 1);
  std::vector<Element> elements;
  ASSERT_TRUE(
      ScanElements(std::string(manifest.begin(), manifest.end()), &elements));
  struct Case {
    const char* path;
    std::map<std::string, std::string> attributes;
    const char* text;
  };
  const char kAsm3[] = "urn:schemas-microsoft-com:asm.v3";
  const char kCompatibility[] = "urn:schemas-microsoft-com:compatibility.v1";
  const char kSettings2005[] =
      "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
  const char kSettings2016[] =
      "http://schemas.microsoft.com/SMI/2016/WindowsSettings";
  const std::string os = "assembly/compatibility/application/supportedOS";
  const Case kCases[] = {
      {"assembly",
       {{"xmlns", "urn:schemas-microsoft-com:asm.v1"},
        {"manifestVersion", "1.0"}},
       nullptr},
      {"assembly/trustInfo", {{"xmlns", kAsm3}}, nullptr},
      {"assembly/trustInfo/security/requestedPrivileges/"
       "requestedExecutionLevel",
       {{"level", Expected("PROGRAM_LEVEL", "requireAdministrator")},
        {"uiAccess", "false"}},
       nullptr},
      {"assembly/compatibility", {{"xmlns", kCompatibility}}, nullptr},
      {os.c_str(),
       {{"Id", "{e2011457-1546-43c5-a5fe-008deee3d3f0}"}},
       nullptr},  // Vista
      {os.c_str(),
       {{"Id", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}},
       nullptr},  // 7
      {os.c_str(),
       {{"Id", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"}},
       nullptr},  // 8
      {os.c_str(),
       {{"Id", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"}},
       nullptr},  // 8.1
      {os.c_str(),
       {{"Id", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}},
       nullptr},  // 10 and 11
      {"assembly/application", {{"xmlns", kAsm3}}, nullptr},
      {"assembly/application/windowsSettings/dpiAware",
       {{"xmlns", kSettings2005}},
       "true/pm"},
      {"assembly/application/windowsSettings/dpiAwareness",
       {{"xmlns", kSettings2016}},
       "PerMonitorV2, PerMonitor"},
      {"assembly/dependency/dependentAssembly/assemblyIdentity",
       {{"type", "win32"},
        {"name", "Microsoft.Windows.Common-Controls"},
        {"version", "6.0.0.0"},
        {"processorArchitecture", "*"},
        {"publicKeyToken", "6595b64144ccf1df"},
        {"language", "*"}},
       nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.attributes.begin()->second);
    const auto found =
        std::find_if(elements.begin(), elements.end(), [&](const Element& e) {
          return e.path == c.path && e.attributes == c.attributes;
        });
    ASSERT_NE(found, elements.end());
    if (c.text != nullptr) {
      EXPECT_EQ(found->text, c.text);
    }
  }
  // The compatibility section lists exactly those five.
  EXPECT_EQ(std::count_if(elements.begin(), elements.end(),
                          [&](const Element& e) { return e.path == os; }),
            5);
}

// Windows 11 24H2 and later read this setting, and Wine does not, so only
// this test sees it: PROGRAM_CONSOLE_POLICY is the value the program's
// manifest gives, empty for none (a console as Windows has always given).
TEST_F(ExecutableTest, ManifestSetsTheConsoleAllocationPolicyItsTestExpects) {
  const Bytes manifest = image_.Resource(24, 1);
  std::vector<Element> elements;
  ASSERT_TRUE(
      ScanElements(std::string(manifest.begin(), manifest.end()), &elements));
  const std::string name = "consoleAllocationPolicy";
  std::vector<Element> policies;
  std::copy_if(elements.begin(), elements.end(), std::back_inserter(policies),
               [&](const Element& e) {
                 return e.path.size() >= name.size() &&
                        e.path.compare(e.path.size() - name.size(), name.size(),
                                       name) == 0;
               });
  const std::string expected = Expected("PROGRAM_CONSOLE_POLICY", "detached");
  if (expected.empty()) {
    EXPECT_TRUE(policies.empty()) << policies[0].path;
    return;
  }
  ASSERT_EQ(policies.size(), 1u);
  EXPECT_EQ(policies[0].path, "assembly/application/windowsSettings/" + name);
  EXPECT_EQ(
      policies[0].attributes,
      (std::map<std::string, std::string>{
          {"xmlns", "http://schemas.microsoft.com/SMI/2024/WindowsSettings"}}));
  EXPECT_EQ(policies[0].text, expected);
}

// Explorer's Details tab and the administrator prompt read these; the
// version is the one of CMake's project(), given in PATCHLAUNCHER_VERSION.
TEST_F(ExecutableTest, VersionResourceNamesTheProgramItsMakerAndVersion) {
  const char* version = std::getenv("PATCHLAUNCHER_VERSION");
  ASSERT_NE(version, nullptr);
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(version, "%u.%u.%u", &major, &minor, &patch), 3);
  VersionNode root;
  ASSERT_TRUE(
      ParseVersionNode(image_.Resource(16, 1), 0, &root));  // RT_VERSION
  EXPECT_EQ(root.key, u"VS_VERSION_INFO");
  ASSERT_EQ(root.value.size(), 52u);  // VS_FIXEDFILEINFO
  EXPECT_EQ(root.U32(0), 0xFEEF04BDu);
  for (std::size_t at : {8u, 16u}) {  // file version, then product version
    SCOPED_TRACE(at);
    EXPECT_EQ(root.U32(at), major << 16 | minor);
    EXPECT_EQ(root.U32(at + 4), patch << 16);
  }
  EXPECT_EQ(root.U32(32), 0x40004u);  // VOS_NT_WINDOWS32
  EXPECT_EQ(root.U32(36), 1u);        // VFT_APP

  const VersionNode* strings = root.Child(u"StringFileInfo");
  ASSERT_NE(strings, nullptr);
  ASSERT_EQ(strings->children.size(), 1u);
  const VersionNode& table = strings->children[0];
  EXPECT_EQ(Lower(Narrow(table.key)), "040904b0");
  struct Case {
    const char16_t* key;
    std::string value;
  };
  const Case kCases[] = {
      {u"CompanyName", "Dorvik"},
      {u"FileDescription",
       Expected("PROGRAM_DESCRIPTION", "Veltrane Kesmar 21 Patch Launcher")},
      {u"FileVersion", version},
      {u"InternalName", Expected("PROGRAM_NAME", "PatchLauncher")},
      {u"LegalCopyright", "\u00A9 2026 Dorvik"},
      {u"OriginalFilename", Expected("PROGRAM_NAME", "PatchLauncher") + ".exe"},
      {u"ProductName", "Veltrane Kesmar 21"},
      {u"ProductVersion", version},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.key));
    const VersionNode* value = table.Child(c.key);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, 1);
    EXPECT_EQ(Narrow(value->Text()), c.value);
  }
  EXPECT_EQ(table.children.size(), std::size(kCases));

  const VersionNode* variables = root.Child(u"VarFileInfo");
  ASSERT_NE(variables, nullptr);
  const VersionNode* translation = variables->Child(u"Translation");
  ASSERT_NE(translation, nullptr);
  EXPECT_EQ(translation->value,
            (Bytes{0x09, 0x04, 0xB0, 0x04}));  // 0x0409, 1200
}

// The 256-, 128- and 64-pixel images are PNG, which Windows reads from
// Vista on; the smaller ones are 32-bit BMPs, which every version and every
// tool reads, XP's largest size (48) among them.
TEST_F(ExecutableTest, CarriesAnIconGroupOfSix32BitImages) {
  const std::vector<std::uint32_t> groups = image_.ResourceIds(14);
  ASSERT_EQ(groups.size(), 1u);  // RT_GROUP_ICON
  const Bytes group = image_.Resource(14, groups[0]);
  ASSERT_GE(group.size(), 6u);
  auto u16 = [&](std::size_t at) { return group[at] | group[at + 1] << 8; };
  ASSERT_EQ(u16(2), 1);  // icons
  ASSERT_EQ(u16(4), 6);
  ASSERT_EQ(group.size(), 6u + 6u * 14u);
  struct Case {
    int size;
    bool png;
  };
  const Case kCases[] = {{256, true}, {128, true}, {64, true},
                         {48, false}, {32, false}, {16, false}};
  const Bytes kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < 6; ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.size);
    const std::size_t e = 6 + 14 * i;
    EXPECT_EQ(group[e] == 0 ? 256 : group[e], c.size);
    EXPECT_EQ(group[e + 1] == 0 ? 256 : group[e + 1], c.size);
    EXPECT_EQ(u16(e + 6), 32);                            // bits per pixel
    const Bytes image = image_.Resource(3, u16(e + 12));  // RT_ICON
    ASSERT_GE(image.size(), 40u);
    auto be32 = [&](std::size_t at) {
      return static_cast<std::uint32_t>(image[at]) << 24 | image[at + 1] << 16 |
             image[at + 2] << 8 | image[at + 3];
    };
    auto le32 = [&](std::size_t at) {
      return static_cast<std::uint32_t>(image[at]) | image[at + 1] << 8 |
             image[at + 2] << 16 | image[at + 3] << 24;
    };
    if (c.png) {
      ASSERT_EQ(Bytes(image.begin(), image.begin() + 8), kPngSignature);
      EXPECT_EQ(std::string(image.begin() + 12, image.begin() + 16), "IHDR");
      EXPECT_EQ(be32(16), static_cast<std::uint32_t>(c.size));  // width
      EXPECT_EQ(be32(20), static_cast<std::uint32_t>(c.size));  // height
      EXPECT_EQ(image[24], 8);  // bits per channel
      EXPECT_EQ(image[25], 6);  // RGBA
    } else {
      EXPECT_EQ(le32(0), 40u);  // BITMAPINFOHEADER
      EXPECT_EQ(le32(4), static_cast<std::uint32_t>(c.size));
      EXPECT_EQ(le32(8), 2u * c.size);            // image and mask
      EXPECT_EQ(image[14] | image[15] << 8, 32);  // biBitCount
    }
  }
}

// PROGRAM_MAX_BYTES, when set, bounds the size of the image: what comes into
// it from the C++ and C runtimes follows from the code and the build's
// flags, and a change to either can bring in tens of kilobytes unseen.
TEST_F(ExecutableTest, IsNoLargerThanItsLimit) {
  const char* limit = std::getenv("PROGRAM_MAX_BYTES");
  if (limit == nullptr) GTEST_SKIP() << "no size limit for this program";
  EXPECT_LE(image_.FileSize(), std::strtoul(limit, nullptr, 10))
      << "sections:" << image_.SectionSizes();
}

// The shipped image holds no debug information and no link time; its
// debug file lies beside it in the build folder, named by the debug link.
TEST_F(ExecutableTest, HoldsNoDebugInformationAndNoLinkTime) {
  for (const std::string& name : image_.SectionNames()) {
    SCOPED_TRACE(name);
    EXPECT_NE(name.rfind(".debug", 0), 0u);
  }
  EXPECT_EQ(image_.TimeDateStamp(), 0u);
  const Bytes link = image_.SectionData(".gnu_debuglink");
  EXPECT_EQ(std::string(link.begin(), std::find(link.begin(), link.end(), 0)),
            Expected("PROGRAM_NAME", "PatchLauncher") + ".exe.debug");
}

}  // namespace
