// What a program's version resource says of it: the PE headers, the
// section that holds the resource directory, the directory's three levels
// down to the version resource, and its blocks, each read within bounds.

#include "preview/version_info.h"

#include <algorithm>

#include "launcher/patch_launcher.h"
#include "platform/text.h"
#include "platform/tools.h"

namespace {

// The PE format's places (all little-endian).
constexpr std::uint32_t kPeOffsetField = 0x3C;  // e_lfanew
constexpr std::uint32_t kFileHeaderBytes = 20;
constexpr std::uint32_t kSectionBytes = 40;
constexpr std::uint32_t kMostSections = 96;
constexpr std::uint32_t kResourceEntry = 2;  // IMAGE_DIRECTORY_ENTRY_RESOURCE
constexpr std::uint32_t kVersionType = 16;   // RT_VERSION
// Where PE32's and PE32+'s optional headers count and hold their data
// directories.
constexpr std::uint32_t kCountAt32 = 92, kDirectoriesAt32 = 96;
constexpr std::uint32_t kCountAt64 = 108, kDirectoriesAt64 = 112;
// A directory's entries read at most, and a version resource's bytes.
constexpr std::uint32_t kMostEntries = 4096;
constexpr std::uint32_t kMostVersionBytes = 64 * 1024;

std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0;
}
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}

struct Section {
  std::uint32_t address, size, fileOffset, fileSize;
};

// The image's sections and its resource directory's address, from its
// headers; false when it is no PE image or has no resources.
bool ReadLayout(const ReadBytesAt& read, std::vector<Section>* sections,
                std::uint32_t* resources) {
  std::vector<std::uint8_t> b;
  if (!read(0, 64, &b) || U16(b, 0) != 0x5A4D) return false;  // "MZ"
  const std::uint32_t pe = U32(b, kPeOffsetField);
  const std::uint32_t most =
      4 + kFileHeaderBytes + 0xF0 + kMostSections * kSectionBytes;
  if (!read(pe, most, &b) || U32(b, 0) != 0x00004550) return false;  // "PE"
  const std::uint32_t count = U16(b, 4 + 2);
  const std::uint32_t optionalSize = U16(b, 4 + 16);
  const std::uint32_t optional = 4 + kFileHeaderBytes;
  const bool plus = U16(b, optional) == 0x20B;
  const std::uint32_t directories =
      U32(b, optional + (plus ? kCountAt64 : kCountAt32));
  const std::uint32_t entry =
      (plus ? kDirectoriesAt64 : kDirectoriesAt32) + kResourceEntry * 8;
  if (directories <= kResourceEntry || entry + 8 > optionalSize) return false;
  *resources = U32(b, optional + entry);
  for (std::uint32_t i = 0; i < count && i < kMostSections; ++i) {
    const std::size_t at = optional + optionalSize + i * kSectionBytes;
    if (at + kSectionBytes > b.size()) return false;
    sections->push_back(
        {U32(b, at + 12), U32(b, at + 8), U32(b, at + 20), U32(b, at + 16)});
  }
  return *resources != 0;
}

// The file offset of an address of the image; false where no section's
// bytes in the file hold it.
bool FileOffset(const std::vector<Section>& sections, std::uint32_t address,
                std::uint64_t* offset) {
  for (const Section& s : sections) {
    const std::uint32_t size = std::max(s.size, s.fileSize);
    if (address >= s.address && address - s.address < size &&
        address - s.address < s.fileSize) {
      *offset = std::uint64_t{s.fileOffset} + (address - s.address);
      return true;
    }
  }
  return false;
}

// The OffsetToData of a resource directory's entry at dir (relative to the
// resource section's start): that of ID id, or of its first entry for id
// 0. False when there is none.
bool FindEntry(const ReadBytesAt& read, std::uint64_t base, std::uint32_t dir,
               std::uint32_t id, std::uint32_t* data) {
  std::vector<std::uint8_t> b;
  if (!read(base + dir, 16, &b) || b.size() < 16) return false;
  const std::uint32_t named = U16(b, 12);
  const std::uint32_t total = std::min(named + U16(b, 14), kMostEntries);
  if (!read(base + dir + 16, total * 8, &b)) return false;
  for (std::uint32_t i = 0; i < total && (i + 1) * 8 <= b.size(); ++i) {
    const std::uint32_t name = U32(b, i * 8);
    if (id == 0 || (i >= named && name == id)) {
      *data = U32(b, i * 8 + 4);
      return true;
    }
  }
  return false;
}

// One block of a version resource: its key, its value's place and its
// children's, within the bytes of the resource.
struct Block {
  std::u16string key;
  std::size_t value, valueBytes, children, end;
};

std::size_t Align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

bool ReadBlock(const std::vector<std::uint8_t>& b, std::size_t at,
               std::size_t limit, Block* block) {
  const std::size_t length = U16(b, at);
  if (length < 6 || at + length > limit) return false;
  block->end = at + length;
  const std::size_t valueLength = U16(b, at + 2);
  const bool text = U16(b, at + 4) == 1;  // counted in UTF-16 units
  block->key.clear();
  std::size_t p = at + 6;
  for (; p + 2 <= block->end && U16(b, p) != 0; p += 2) {
    block->key += static_cast<char16_t>(U16(b, p));
  }
  block->value = std::min(Align4(p + 2), block->end);
  block->valueBytes =
      std::min(valueLength * (text ? 2 : 1), block->end - block->value);
  block->children =
      std::min(Align4(block->value + block->valueBytes), block->end);
  return true;
}

// The value of key in a version resource's bytes: VS_VERSION_INFO, its
// StringFileInfo, each of its tables, each of their strings.
std::u16string FindString(const std::vector<std::uint8_t>& b,
                          const char16_t* key) {
  Block root, info, table, string;
  if (!ReadBlock(b, 0, b.size(), &root) || root.key != u"VS_VERSION_INFO") {
    return u"";
  }
  for (std::size_t i = root.children; ReadBlock(b, i, root.end, &info);
       i = Align4(info.end)) {
    if (info.key != u"StringFileInfo") continue;
    for (std::size_t t = info.children; ReadBlock(b, t, info.end, &table);
         t = Align4(table.end)) {
      for (std::size_t s = table.children; ReadBlock(b, s, table.end, &string);
           s = Align4(string.end)) {
        if (string.key != key) continue;
        std::u16string value;
        for (std::size_t v = string.value;
             v + 2 <= string.value + string.valueBytes && U16(b, v) != 0;
             v += 2) {
          value += static_cast<char16_t>(U16(b, v));
        }
        return value;
      }
    }
  }
  return u"";
}

}  // namespace

std::u16string VersionString(const ReadBytesAt& read, const char16_t* key) {
  std::vector<Section> sections;
  std::uint32_t resources = 0;
  std::uint64_t base = 0;
  if (!ReadLayout(read, &sections, &resources) ||
      !FileOffset(sections, resources, &base)) {
    return u"";
  }
  // Type, name, language: the first two lead to directories (the high
  // bit), the last to the data's entry.
  constexpr std::uint32_t kDirectory = 0x80000000;
  std::uint32_t at = 0;  // the root directory
  for (int level = 0; level < 3; ++level) {
    std::uint32_t data = 0;
    if (!FindEntry(read, base, at, level == 0 ? kVersionType : 0, &data)) {
      return u"";
    }
    if (((data & kDirectory) != 0) != (level < 2)) return u"";
    at = data & ~kDirectory;
  }
  std::vector<std::uint8_t> entry;
  std::uint64_t offset = 0;
  if (!read(base + at, 8, &entry) || entry.size() < 8 ||
      !FileOffset(sections, U32(entry, 0), &offset)) {
    return u"";
  }
  std::vector<std::uint8_t> version;
  if (!read(offset, std::min(U32(entry, 4), kMostVersionBytes), &version)) {
    return u"";
  }
  return FindString(version, key);
}

std::u16string FileVersionString(const char16_t* path, const char16_t* key) {
  const platform::Handle file = platform::OpenFileForReading(path);
  if (file == platform::kNoHandle) return u"";
  const std::u16string value = VersionString(
      [file](std::uint64_t offset, std::uint32_t size,
             std::vector<std::uint8_t>* bytes) {
        bytes->resize(size);
        std::uint32_t got = 0;
        if (!platform::ReadFileAt(file, offset, bytes->data(), size, &got)) {
          return false;
        }
        bytes->resize(got);
        return true;
      },
      key);
  platform::CloseFile(file);
  return value;
}

void AddLauncherCopyFindings(const std::u16string& package,
                             const std::vector<PlanPatch>& patches,
                             std::vector<Finding>* findings) {
  for (const PlanPatch& patch : patches) {
    const std::u16string name = patch.path.substr(patch.path.rfind(u'\\') + 1);
    // Under the launcher's own name it is a finding of its name already.
    if (text::EqualIgnoringAsciiCase(name.c_str(), kLauncherFileName)) continue;
    const std::u16string original =
        FileVersionString((package + patch.path).c_str(), u"OriginalFilename");
    if (!text::EqualIgnoringAsciiCase(original.c_str(), kLauncherFileName)) {
      continue;
    }
    findings->push_back(
        {Code::kLauncherCopy, patch.path,
         u"a copy of the launcher under another name (its version resource "
         u"names it " +
             original +
             u"): run as a patch, it runs the package of its own folder (its "
             u"x64, x86 and Common folders) inside this run, as "
             u"administrator, and the run goes on once it has ended"});
  }
}
