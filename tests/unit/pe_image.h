// Shared by the preview's tests: the bytes of a PE image's headers, each
// field at its place, so that a test's patch is a Windows program (signed or
// not) or a crafted image.
#ifndef PATCHLAUNCHER_TESTS_UNIT_PE_IMAGE_H_
#define PATCHLAUNCHER_TESTS_UNIT_PE_IMAGE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// A PE image's headers, each field at its place in the bytes; a case
// changes the fields it is about.
struct Image {
  bool mz = true;
  std::uint32_t peOffset = 0x80;
  bool peSignature = true;
  std::uint16_t magic = 0x10B;
  std::uint16_t optionalSize = 96 + 16 * 8;  // PE32 with 16 directories
  std::uint32_t directories = 16;
  std::uint32_t tableOffset = 0;
  std::uint32_t tableSize = 0;
  // The WIN_CERTIFICATE header at the table's offset, when it is written.
  bool certificate = false;
  std::uint32_t certificateLength = 0;
  std::uint16_t revision = 0x0200;
  std::uint16_t type = 2;
  std::size_t fileSize = 0x400;
  // The section table's raw data, each {offset, size}.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sections;
};

inline void Put16(std::vector<std::uint8_t>& b, std::size_t at,
                  std::uint16_t v) {
  if (at + 2 > b.size()) return;  // a file cut short holds less
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
inline void Put32(std::vector<std::uint8_t>& b, std::size_t at,
                  std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

inline std::vector<std::uint8_t> Build(const Image& image) {
  std::vector<std::uint8_t> b(image.fileSize, 0xCC);
  if (image.mz) Put16(b, 0, 0x5A4D);
  Put32(b, 0x3C, image.peOffset);
  const std::size_t pe = image.peOffset;
  if (image.peSignature) Put32(b, pe, 0x00004550);
  Put16(b, pe + 4, 0x14C);                    // Machine
  Put16(b, pe + 4 + 16, image.optionalSize);  // SizeOfOptionalHeader
  const std::size_t optional = pe + 24;
  Put16(b, optional, image.magic);
  const bool plus = image.magic == 0x20B;
  Put32(b, optional + (plus ? 108 : 92), image.directories);
  // The fifth directory is written whatever the count says.
  const std::size_t entry = optional + (plus ? 112 : 96) + 4 * 8;
  Put32(b, entry, image.tableOffset);
  Put32(b, entry + 4, image.tableSize);
  Put16(b, pe + 4 + 2, static_cast<std::uint16_t>(image.sections.size()));
  for (std::size_t i = 0; i < image.sections.size(); ++i) {
    const std::size_t at = optional + image.optionalSize + 40 * i;
    Put32(b, at + 16, image.sections[i].second);  // SizeOfRawData
    Put32(b, at + 20, image.sections[i].first);   // PointerToRawData
  }
  if (image.certificate) {
    const std::size_t at = image.tableOffset;
    Put32(b, at, image.certificateLength);
    Put16(b, at + 4, image.revision);
    Put16(b, at + 6, image.type);
    // One DER value (a SEQUENCE of zeros) fills the entry.
    if (image.certificateLength >= 12 && at + 12 <= b.size()) {
      const std::uint32_t contents = image.certificateLength - 12;
      b[at + 8] = 0x30;
      b[at + 9] = 0x82;
      b[at + 10] = static_cast<std::uint8_t>(contents >> 8);
      b[at + 11] = static_cast<std::uint8_t>(contents);
      std::fill(b.begin() + at + 12,
                b.begin() + std::min<std::size_t>(b.size(),
                                                  at + image.certificateLength),
                0);
    }
  }
  return b;
}

// A signed image: a table of 0x100 bytes at the end of the file, led by a
// certificate as long as the table.
inline Image Signed(Image image = {}) {
  image.tableOffset = 0x400;
  image.tableSize = 0x100;
  image.certificate = true;
  image.certificateLength = 0x100;
  image.fileSize = 0x500;
  return image;
}

inline Image Plus(Image image) {
  image.magic = 0x20B;
  image.optionalSize = 112 + 16 * 8;
  return image;
}

// Writes a signed PE32 image at path (its folders made): a patch that is a
// Windows program and carries a signature, which only Windows can check.
inline void WriteProgram(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  const std::vector<std::uint8_t> bytes = Build(Signed());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// One block of a version resource (VS_VERSIONINFO and the blocks in it):
// its length, its value's length (in UTF-16 units for a text), its type,
// its key and its value, each padded to 4 bytes, then its children.
inline std::vector<std::uint8_t> VersionBlock(
    const std::u16string& key, const std::vector<std::uint8_t>& value,
    bool text, const std::vector<std::vector<std::uint8_t>>& children = {}) {
  std::vector<std::uint8_t> b(6, 0);
  for (char16_t c : key + u'\0') {
    b.push_back(c & 0xFF);
    b.push_back(c >> 8);
  }
  while (b.size() % 4 != 0) b.push_back(0);
  b.insert(b.end(), value.begin(), value.end());
  for (const std::vector<std::uint8_t>& child : children) {
    while (b.size() % 4 != 0) b.push_back(0);
    b.insert(b.end(), child.begin(), child.end());
  }
  Put16(b, 0, static_cast<std::uint16_t>(b.size()));
  Put16(b, 2,
        static_cast<std::uint16_t>(text ? value.size() / 2 : value.size()));
  Put16(b, 4, text ? 1 : 0);
  return b;
}

inline std::vector<std::uint8_t> Utf16z(const std::u16string& s) {
  std::vector<std::uint8_t> b;
  for (char16_t c : s + u'\0') {
    b.push_back(c & 0xFF);
    b.push_back(c >> 8);
  }
  return b;
}

// A PE32 image with one section, .rsrc, whose resources are one version
// resource (RT_VERSION, name 1, language 0x409) with the strings given, as
// the release's resource script writes it.
inline std::vector<std::uint8_t> WithVersionResource(
    const std::vector<std::pair<std::u16string, std::u16string>>& strings) {
  std::vector<std::vector<std::uint8_t>> values;
  for (const auto& [key, value] : strings) {
    values.push_back(VersionBlock(key, Utf16z(value), true));
  }
  const std::vector<std::uint8_t> version = VersionBlock(
      u"VS_VERSION_INFO", std::vector<std::uint8_t>(52, 0), false,
      {VersionBlock(u"StringFileInfo", {}, true,
                    {VersionBlock(u"040904B0", {}, true, values)})});
  constexpr std::uint32_t kRva = 0x1000, kRaw = 0x200, kVersionAt = 0x58;
  Image headers;
  headers.fileSize = kRaw + kVersionAt + version.size();
  std::vector<std::uint8_t> b = Build(headers);
  const std::size_t pe = headers.peOffset, optional = pe + 24;
  Put16(b, pe + 6, 1);                    // NumberOfSections
  Put32(b, optional + 96 + 2 * 8, kRva);  // the resource directory
  Put32(b, optional + 96 + 2 * 8 + 4, 0x58 + version.size());
  const std::size_t section = optional + headers.optionalSize;
  for (std::size_t i = 0; i < 40; ++i) b[section + i] = 0;
  const char name[] = ".rsrc";
  for (std::size_t i = 0; i < 5; ++i) b[section + i] = name[i];
  const std::uint32_t size = kVersionAt + version.size();
  Put32(b, section + 8, size);   // VirtualSize
  Put32(b, section + 12, kRva);  // VirtualAddress
  Put32(b, section + 16, size);  // SizeOfRawData
  Put32(b, section + 20, kRaw);  // PointerToRawData
  // Three directory levels of one entry each, then the data's entry.
  std::fill(b.begin() + kRaw, b.end(), 0);
  const std::uint32_t levels[][2] = {
      {16, 0x80000018}, {1, 0x80000030}, {0x409, 0x48}};
  for (std::size_t l = 0; l < 3; ++l) {
    Put16(b, kRaw + l * 0x18 + 14, 1);  // one ID entry
    Put32(b, kRaw + l * 0x18 + 16, levels[l][0]);
    Put32(b, kRaw + l * 0x18 + 20, levels[l][1]);
  }
  Put32(b, kRaw + 0x48, kRva + kVersionAt);
  Put32(b, kRaw + 0x48 + 4, static_cast<std::uint32_t>(version.size()));
  std::copy(version.begin(), version.end(), b.begin() + kRaw + kVersionAt);
  return b;
}

// The version strings that the release gives the launcher, in the order
// its resource script writes them.
inline std::vector<std::uint8_t> LauncherImage() {
  return WithVersionResource(
      {{u"CompanyName", u"Dorvik"},
       {u"FileDescription", u"Veltrane Kesmar 21 Patch Launcher"},
       {u"FileVersion", u"1.0.0"},
       {u"InternalName", u"PatchLauncher"},
       {u"OriginalFilename", u"PatchLauncher.exe"},
       {u"ProductName", u"Veltrane Kesmar 21"}});
}

inline void WriteBytes(const std::filesystem::path& path,
                       const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

#endif  // PATCHLAUNCHER_TESTS_UNIT_PE_IMAGE_H_
