// The export reader's stream: the bytes split into lines, the lines of
// unwanted sections skipped by a plain search for line ends, the header and
// the section lines parsed.

#include "regexport/parser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "regexport/text.h"

namespace {

using export_text::EqualFolded;
using export_text::Fold;
using export_text::IsBlank;
using export_text::kWindows1252;

constexpr std::u16string_view kHeader5 =
    u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kHeader4 = u"REGEDIT4";
// A first line longer than this is no header; giving up there keeps a file
// without line ends from being held whole.
constexpr std::size_t kMaxHeaderLine = 64;

// The roots a section may name, folded. Only the first is read; the others
// are valid and skipped.
constexpr std::u16string_view kRoots[] = {
    u"HKEY_LOCAL_MACHINE", u"HKEY_CURRENT_USER", u"HKEY_CLASSES_ROOT",
    u"HKEY_USERS", u"HKEY_CURRENT_CONFIG"};

// The units of a UTF-16LE text; a plain copy on a little-endian machine.
void DecodeUtf16(const std::uint8_t* bytes, std::size_t units, char16_t* out) {
  const std::uint16_t one = 1;
  std::uint8_t first = 0;
  std::memcpy(&first, &one, 1);
  if (first == 1) {
    std::memcpy(out, bytes, 2 * units);
    return;
  }
  for (std::size_t i = 0; i < units; ++i) {
    out[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
}

// Bytes below 0x80 are ASCII: they are widened in a loop the compiler can
// vectorise, and the table is looked up only when a higher byte is there.
void DecodeWindows1252(const std::uint8_t* bytes, std::size_t count,
                       char16_t* out) {
  std::uint8_t high = 0;
  for (std::size_t i = 0; i < count; ++i) {
    high |= bytes[i];
    out[i] = bytes[i];
  }
  if (high < 0x80) return;
  for (std::size_t i = 0; i < count; ++i) out[i] = kWindows1252.unit[bytes[i]];
}

// The index in kRoots of the key name's root (-1 if none), and the path
// below it. Exports spell the root in capitals, so the usual one is known
// from one comparison.
int Root(std::u16string_view name, std::u16string_view* path) {
  constexpr std::u16string_view kUsual = u"HKEY_LOCAL_MACHINE\\";
  if (name.size() >= kUsual.size() &&
      std::memcmp(name.data(), kUsual.data(), 2 * kUsual.size()) == 0) {
    *path = name.substr(kUsual.size());
    return 0;
  }
  const std::size_t slash = name.find(u'\\');
  const std::u16string_view root = name.substr(0, slash);
  for (std::size_t i = 0; i < std::size(kRoots); ++i) {
    if (!EqualFolded(root, kRoots[i])) continue;
    *path = slash == std::u16string_view::npos ? u"" : name.substr(slash + 1);
    return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::u16string FoldRegistryName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = Fold(c);
  return folded;
}

const ExportKey* FindExportKey(const ExportContents& contents,
                               std::u16string_view path) {
  const auto it = contents.keys.find(FoldRegistryName(path));
  return it == contents.keys.end() ? nullptr : &it->second;
}

const ExportValue* FindExportValue(const ExportKey& key,
                                   std::u16string_view name) {
  for (const ExportValue& value : key.values) {
    if (EqualFolded(value.name, name)) return &value;
  }
  return nullptr;
}

// ---- The byte stream -------------------------------------------------------

bool RegistryExportReader::Parser::Feed(const std::uint8_t* bytes,
                                        std::size_t count) {
  if (failed_ || finished_) return false;
  if (unitBytes_ == 0 && !TakeStart(&bytes, &count)) return true;
  if (unitBytes_ == 2) {
    // A unit split between two chunks is put together on its own, so every
    // later search starts on a unit boundary.
    if (carry_ >= 0 && count > 0) {
      const std::uint8_t unit[2] = {static_cast<std::uint8_t>(carry_),
                                    bytes[0]};
      carry_ = -1;
      ++bytes;
      --count;
      FeedUnits(unit, unit + 2);
    }
    if (count % 2 != 0) {
      carry_ = bytes[count - 1];
      --count;
    }
  }
  FeedUnits(bytes, bytes + count);
  return !failed_;
}

bool RegistryExportReader::Parser::Finish() {
  if (finished_) return !failed_;
  finished_ = true;
  if (failed_) return false;
  if (unitBytes_ == 0) {
    if (startCount_ == 0) return Fail("the file is empty");
    StartEncoding();
    if (failed_) return false;
  }
  if (carry_ >= 0) {
    return Fail("the file ends inside a UTF-16 unit (an odd number of bytes)");
  }
  if (scan_ != Scan::kLineStart) {
    return Fail(
        "the file ends inside this line, before its line end: "
        "it may be cut short");
  }
  if (area_ == Area::kHeader) return Fail(NotAnExport());
  if (continuing_) {
    lineNumber_ = continuedFrom_;
    return Fail("the file ends after this line, whose value goes on (\\)");
  }
  TakeKeys();
  return true;
}

// The first two bytes wait until both are there: FF FE is the byte-order mark
// of UTF-16LE, anything else starts an 8-bit file.
bool RegistryExportReader::Parser::TakeStart(const std::uint8_t** bytes,
                                             std::size_t* count) {
  while (startCount_ < 2 && *count > 0) {
    start_[startCount_++] = **bytes;
    ++*bytes;
    --*count;
  }
  if (startCount_ < 2) return false;
  StartEncoding();
  return true;
}

void RegistryExportReader::Parser::StartEncoding() {
  if (startCount_ == 2 && start_[0] == 0xFF && start_[1] == 0xFE) {
    unitBytes_ = 2;
    return;
  }
  unitBytes_ = 1;
  FeedUnits(start_, start_ + startCount_);
}

char16_t RegistryExportReader::Parser::UnitAt(const std::uint8_t* at) const {
  if (unitBytes_ == 2) return static_cast<char16_t>(at[0] | at[1] << 8);
  return kWindows1252.unit[*at];
}

// In UTF-16 a line end is the unit 0x000A: a 0x0A byte that starts a unit
// and is followed by 0x00. The search is over bytes; a hit inside another
// unit (U+0A41, U+010A) moves on to the next unit.
const std::uint8_t* RegistryExportReader::Parser::FindLineEnd(
    const std::uint8_t* at, const std::uint8_t* end) const {
  for (;;) {
    const void* hit = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (hit == nullptr) return nullptr;
    const auto* lf = static_cast<const std::uint8_t*>(hit);
    if (unitBytes_ == 1) return lf;
    const auto offset = static_cast<std::size_t>(lf - at);
    if (offset % 2 == 0 && lf[1] == 0) return lf;
    at += (offset | 1) + 1;
  }
}

// Lines are scanned from their first unit other than a blank. An unwanted
// section's line is then skipped unless it starts with "[": in this grammar
// only a section line does (a value line starts with a quote or "@", a
// continued hex line with a hex digit), so nothing before the next section
// needs to be understood.
void RegistryExportReader::Parser::FeedUnits(const std::uint8_t* at,
                                             const std::uint8_t* end) {
  while (at < end && !failed_) {
    switch (scan_) {
      case Scan::kLineStart: {
        const char16_t unit = UnitAt(at);
        if (IsBlank(unit)) {
          at += unitBytes_;
        } else if (unit == u'\n') {
          at += unitBytes_;
          EndLine();
        } else {
          scan_ = (area_ == Area::kSkipped && unit != u'[') ? Scan::kSkipLine
                                                            : Scan::kCollect;
        }
        break;
      }
      case Scan::kSkipLine:
        at = SkipLines(at, end);
        break;
      case Scan::kCollect: {
        const std::uint8_t* lf = FindLineEnd(at, end);
        Collect(at, lf != nullptr ? lf : end);
        if (lf == nullptr) return;
        at = lf + unitBytes_;
        EndLine();
        break;
      }
    }
  }
}

// The lines of an unwanted section, one search for a line end each, for as
// long as the next line starts with a unit that cannot start a section (the
// rest go through the line start as usual). Where the chunk ends.
const std::uint8_t* RegistryExportReader::Parser::SkipLines(
    const std::uint8_t* at, const std::uint8_t* end) {
  for (;;) {
    const std::uint8_t* lf = FindLineEnd(at, end);
    if (lf == nullptr) return end;
    at = lf + unitBytes_;
    ++lineNumber_;
    if (at == end) break;
    const char16_t unit = UnitAt(at);
    if (IsBlank(unit) || unit == u'\n' || unit == u'[') break;
  }
  scan_ = Scan::kLineStart;
  return at;
}

void RegistryExportReader::Parser::Collect(const std::uint8_t* at,
                                           const std::uint8_t* end) {
  std::size_t units = static_cast<std::size_t>(end - at) / unitBytes_;
  // Past the limit the line's units are dropped, not kept: a hostile file's
  // line may be as long as the file.
  if (lineSize_ + units > kMaxLineUnits) {
    lineCut_ = true;
    units = kMaxLineUnits - lineSize_;
  }
  // The buffer only grows, so a line costs no clearing of memory.
  if (lineSize_ + units > lineUnits_.size()) {
    lineUnits_.resize(std::min<std::size_t>(
        kMaxLineUnits, std::max(lineSize_ + units, 2 * lineUnits_.size())));
  }
  char16_t* out = lineUnits_.data() + lineSize_;
  lineSize_ += units;
  if (unitBytes_ == 2) {
    DecodeUtf16(at, units, out);
  } else {
    DecodeWindows1252(at, units, out);
  }
  if (area_ == Area::kHeader && lineSize_ > kMaxHeaderLine) {
    Fail(NotAnExport());
  }
}

void RegistryExportReader::Parser::EndLine() {
  // A skipped section's blank and skipped lines need nothing more.
  if (scan_ == Scan::kCollect || area_ != Area::kSkipped) ParseLine();
  lineSize_ = 0;
  lineCut_ = false;
  ++lineNumber_;
  scan_ = Scan::kLineStart;
}

// ---- Lines -----------------------------------------------------------------

void RegistryExportReader::Parser::ParseLine() {
  line_ = std::u16string_view(lineUnits_.data(), lineSize_);
  if (!line_.empty() && line_.back() == u'\r') line_.remove_suffix(1);
  if (area_ == Area::kHeader) {
    HeaderLine();
  } else if (continuing_) {
    ContinuedLine();
  } else if (line_.empty() || line_[0] == u';' || line_[0] == u'#') {
    // Blank or a comment ("#" too, as Wine's import takes it).
  } else if (line_[0] == u'[') {
    if (lineCut_) {
      Fail("a [key] line of more than 65,536 units: no key path is so long");
      return;
    }
    SectionLine();
  } else if (area_ == Area::kNoKey) {
    Fail(line_[0] == u'"' || line_[0] == u'@'
             ? "a value before the first key: a [key] line must come first"
             : "expected a [key] line, a value or a comment");
  } else {
    ValueLine();
  }
}

std::string RegistryExportReader::Parser::NotAnExport() const {
  return "not a registry export: the first line must be \"Windows Registry "
         "Editor Version 5.00\" or \"REGEDIT4\"";
}

// The header is the whole first line; REGEDIT4 also says that hex(2) and
// hex(7) data are ANSI, whatever the file's own encoding.
void RegistryExportReader::Parser::HeaderLine() {
  if (line_ == kHeader5) {
    ansiHexText_ = false;
  } else if (line_ == kHeader4) {
    ansiHexText_ = true;
  } else {
    Fail(NotAnExport());
    return;
  }
  area_ = Area::kNoKey;
}

// "[ROOT\path]" or "[-ROOT\path]". The path ends at the line's last "]", since
// a key's name may hold one; text after it is ignored, and so are trailing
// backslashes of the path, both as Wine's import does.
void RegistryExportReader::Parser::SectionLine() {
  const std::size_t close = line_.rfind(u']');
  if (close == std::u16string::npos) {
    Fail("a [key] line without its closing ]");
    return;
  }
  const bool deletion = line_[1] == u'-';
  const std::size_t first = deletion ? 2 : 1;
  const std::u16string_view name(line_.data() + first, close - first);
  std::u16string_view path;
  const int root = Root(name, &path);
  if (root < 0) {
    Fail(
        "unknown root key: expected HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, "
        "HKEY_CLASSES_ROOT, HKEY_USERS or HKEY_CURRENT_CONFIG");
    return;
  }
  area_ = Area::kSkipped;
  viewSection_ = false;
  while (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  // "SOFTWARE\\Dorvik" or a leading backslash: an import collapses the empty
  // segment, or refuses the key, so it would name another key there.
  if (!path.empty() && (path.front() == u'\\' ||
                        path.find(u"\\\\") != std::u16string_view::npos)) {
    Fail("a key path with an empty segment (two backslashes in a row)");
    return;
  }
  if (!KeyPathFits(path)) return;
  if (root != 0) {
    contents_.hasOtherRoots = true;
    return;
  }
  if (deletion) {
    contents_.hasKeyDeletions = true;
    DeleteKey(path);
    return;
  }
  if (everyKey_ && !Want(path)) return;
  EnterKey(path);
}

// A key path that the registry could hold: no NUL (an import cuts the name
// there, so the key would be another), at most kMaxKeyDepth segments and
// none of more than kMaxKeyNameUnits units. So no path, however hostile,
// costs the reader more than its own units.
bool RegistryExportReader::Parser::KeyPathFits(std::u16string_view path) {
  // A path no longer than a name is neither too deep nor too long: only a
  // NUL is looked for, in a loop the compiler can vectorise.
  if (path.size() <= kMaxKeyNameUnits) {
    char16_t any = 1;
    for (const char16_t c : path) any = static_cast<char16_t>(any & (c != 0));
    return any != 0 || Fail("a raw NUL in a key's name: no export writes one");
  }
  std::size_t depth = 1, name = 0;
  for (const char16_t c : path) {
    if (c == 0) return Fail("a raw NUL in a key's name: no export writes one");
    name = c == u'\\' ? 0 : name + 1;
    depth += c == u'\\';
    if (name > kMaxKeyNameUnits) {
      return Fail("a key name of more than " +
                  std::to_string(kMaxKeyNameUnits) +
                  " units: the registry holds none so long");
    }
  }
  if (depth > kMaxKeyDepth) {
    return Fail("a key more than " + std::to_string(kMaxKeyDepth) +
                " levels deep: the registry holds none so deep");
  }
  return true;
}

bool RegistryExportReader::Parser::Fail(std::string message) {
  if (!failed_) {
    failed_ = true;
    errorLine_ = lineNumber_;
    errorMessage_ = std::move(message);
  }
  return false;
}

// ---- The reader, over its parser ------------------------------------------

RegistryExportReader::RegistryExportReader(
    std::vector<std::u16string> wantedKeys,
    std::vector<std::u16string> wantedValues, std::size_t maxValueBytes)
    : parser_(std::make_unique<Parser>(
          std::move(wantedKeys), std::move(wantedValues), maxValueBytes)) {}

RegistryExportReader::RegistryExportReader(EveryKey every)
    : parser_(std::make_unique<Parser>(std::vector<std::u16string>{},
                                       std::vector<std::u16string>{},
                                       every.maxValueBytes)) {
  parser_->WantEveryKey(every.maxKeys);
}

RegistryExportReader::~RegistryExportReader() = default;

bool RegistryExportReader::Feed(const std::uint8_t* bytes, std::size_t count) {
  return parser_->Feed(bytes, count);
}

bool RegistryExportReader::Finish() { return parser_->Finish(); }

std::size_t RegistryExportReader::errorLine() const {
  return parser_->errorLine();
}

const std::string& RegistryExportReader::errorMessage() const {
  return parser_->errorMessage();
}

const ExportContents& RegistryExportReader::contents() const {
  return parser_->contents();
}
