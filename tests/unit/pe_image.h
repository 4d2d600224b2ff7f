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

#endif  // PATCHLAUNCHER_TESTS_UNIT_PE_IMAGE_H_
