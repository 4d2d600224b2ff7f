// The export reader's value lines: names and texts with their escapes,
// dword: and hex data (continued lines too), stored as the registry would
// store them.

#include "regexport/parser.h"

#include <algorithm>
#include <string>
#include <utility>

#include "regexport/text.h"

namespace {

using export_text::EqualFolded;
using export_text::kWindows1252;
using export_text::SkipBlanks;

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

void AppendUnit(std::vector<std::uint8_t>* bytes, char16_t unit) {
  bytes->push_back(static_cast<std::uint8_t>(unit & 0xFF));
  bytes->push_back(static_cast<std::uint8_t>(unit >> 8));
}

std::vector<std::uint8_t> TextData(const std::u16string& text) {
  std::vector<std::uint8_t> data;
  data.reserve(2 * text.size() + 2);
  for (char16_t unit : text) AppendUnit(&data, unit);
  AppendUnit(&data, 0);
  return data;
}

std::vector<std::uint8_t> AnsiToUtf16(const std::vector<std::uint8_t>& ansi) {
  std::vector<std::uint8_t> data;
  data.reserve(2 * ansi.size());
  for (std::uint8_t b : ansi) AppendUnit(&data, kWindows1252.unit[b]);
  return data;
}

}  // namespace

void RegistryExportReader::Parser::ValueLine() {
  pending_ = ExportValue{};
  std::size_t at = 0;
  if (line_[0] == u'@') {
    at = 1;
  } else if (line_[0] == u'"') {
    at = ReadQuoted(1, &pending_.name, "the value's name");
    if (at == std::u16string::npos) return;
  } else {
    Fail("expected a [key] line, a value (\"name\"= or @=) or a comment");
    return;
  }
  at = SkipBlanks(line_, at);
  if (at == line_.size() || line_[at] != u'=') {
    Fail("expected = after the value's name");
    return;
  }
  ReadData(SkipBlanks(line_, at + 1));
}

// A quoted text from just after its opening quote; the index after the
// closing quote, or npos once failed. Known escapes: \\ and \" as every
// export writes them, \n and \r as Wine's reg export writes a line feed and a
// carriage return. Any other backslash is an error: Wine's import drops the
// backslash with a warning, which is not what a hand-written path such as
// "C:\Temp" meant, so the file is refused rather than read one way.
std::size_t RegistryExportReader::Parser::ReadQuoted(std::size_t at,
                                                     std::u16string* text,
                                                     const char* what) {
  for (; at < line_.size(); ++at) {
    char16_t c = line_[at];
    if (c == u'"') return at + 1;
    // No export writes them raw, and an import cuts the text at a NUL and
    // ends the line at a CR: the text would be read one way here and
    // another way there.
    if (c == 0 || c == u'\r') {
      Fail(std::string(c == 0 ? "a raw NUL"
                              : "a carriage return without its "
                                "line feed") +
           " in " + what + ": no export writes one");
      return std::u16string::npos;
    }
    if (c == u'\\') {
      if (++at == line_.size()) break;
      switch (line_[at]) {
        case u'\\':
        case u'"':
          c = line_[at];
          break;
        case u'n':
          c = u'\n';
          break;
        case u'r':
          c = u'\r';
          break;
        default:
          Fail(std::string("unknown escape in ") + what +
               ": only \\\\, \\\", \\n and \\r are known");
          return std::u16string::npos;
      }
    }
    text->push_back(c);
  }
  // A text whose line was cut is read as far as it was kept: its value is
  // longer than any reader of the first bytes cares for.
  if (lineCut_) return line_.size();
  Fail(std::string(what) + " has no closing quote");
  return std::u16string::npos;
}

bool RegistryExportReader::Parser::HasPrefix(std::size_t at,
                                             std::u16string_view prefix) const {
  return at <= line_.size() && line_.compare(at, prefix.size(), prefix) == 0;
}

// How many bytes of a hex value to keep while reading it: the caller's limit,
// and in the key that tells the view enough for that too, whatever the limit.
std::size_t RegistryExportReader::Parser::KeptBytes() const {
  return viewSection_ ? std::max(maxValueBytes_, ViewValue::kMaxBytes)
                      : maxValueBytes_;
}

void RegistryExportReader::Parser::ReadData(std::size_t at) {
  if (HasPrefix(at, u"\"")) {
    std::u16string text;
    at = ReadQuoted(at + 1, &text, "the text");
    if (at == std::u16string::npos) return;
    if (SkipBlanks(line_, at) != line_.size()) {
      Fail("unexpected text after the closing quote");
      return;
    }
    pending_.type = kRegSz;
    pending_.data = TextData(text);
    pending_.size = pending_.data.size();
    StoreValue();
  } else if (HasPrefix(at, u"-") && SkipBlanks(line_, at + 1) == line_.size()) {
    DeleteValue();
  } else if (HasPrefix(at, u"dword:")) {
    ReadDword(SkipBlanks(line_, at + 6));
  } else if (HasPrefix(at, u"hex")) {
    ReadHexType(at + 3);
  } else {
    Fail(
        "unknown kind of value: expected \"text\", dword:, hex:, hex(N): "
        "or - after =");
  }
}

// The number of hex digits from at, up to the first other unit.
std::size_t RegistryExportReader::Parser::HexDigits(std::size_t at) const {
  std::size_t end = at;
  while (end < line_.size() && HexDigit(line_[end]) >= 0) ++end;
  return end - at;
}

std::uint32_t RegistryExportReader::Parser::HexNumber(
    std::size_t at, std::size_t digits) const {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    n = n << 4 | static_cast<std::uint32_t>(HexDigit(line_[at + i]));
  }
  return n;
}

// Blanks after "dword:" are allowed, as Wine's import allows them.
void RegistryExportReader::Parser::ReadDword(std::size_t at) {
  const std::size_t digits = HexDigits(at);
  if (digits == 0 || digits > 8 ||
      SkipBlanks(line_, at + digits) != line_.size()) {
    Fail("dword: must be followed by 1 to 8 hex digits");
    return;
  }
  const std::uint32_t n = HexNumber(at, digits);
  pending_.type = kRegDword;
  pending_.data.clear();
  for (int i = 0; i < 4; ++i) {
    pending_.data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  }
  pending_.size = 4;
  StoreValue();
}

// "hex:" (REG_BINARY) or "hex(N):" with N of 1 to 8 hex digits.
void RegistryExportReader::Parser::ReadHexType(std::size_t at) {
  pending_.type = kRegBinary;
  if (HasPrefix(at, u"(")) {
    const std::size_t digits = HexDigits(at + 1);
    if (digits == 0 || digits > 8 || !HasPrefix(at + 1 + digits, u"):")) {
      Fail("expected hex(N): with a type N of 1 to 8 hex digits");
      return;
    }
    pending_.type = HexNumber(at + 1, digits);
    at += digits + 2;
  } else if (!HasPrefix(at, u":")) {
    Fail("unknown kind of value: expected hex: or hex(N):");
    return;
  }
  if (ReadHexBytes(at + 1)) EndHexLine();
}

void RegistryExportReader::Parser::ContinuedLine() {
  if (line_.empty()) {
    Fail("the line before goes on (\\), but this line is blank");
    return;
  }
  if (ReadHexBytes(0)) EndHexLine();
}

void RegistryExportReader::Parser::EndHexLine() {
  if (continuing_) {
    continuedFrom_ = lineNumber_;
  } else {
    StoreValue();
  }
}

// Bytes of one or two hex digits, each but the last followed by a comma; a
// comma may end the data, as Wine's import allows. A "\" where a byte may
// start (after the colon or a comma), with only blanks around it to the line
// end, continues the data on the next line. Any other blank is an error, as
// in Wine's import.
bool RegistryExportReader::Parser::ReadHexBytes(std::size_t at) {
  continuing_ = false;
  bool byteMayStart = true;
  while (at < line_.size()) {
    const std::size_t digits = std::min<std::size_t>(HexDigits(at), 3);
    if (byteMayStart && digits > 0) {
      if (digits == 3) {
        return Fail("bad hex data: a byte of more than 2 digits");
      }
      if (pending_.data.size() < KeptBytes()) {
        pending_.data.push_back(
            static_cast<std::uint8_t>(HexNumber(at, digits)));
      }
      ++pending_.size;
      at += digits;
      byteMayStart = HasPrefix(at, u",");
      if (byteMayStart) ++at;
      continue;
    }
    const std::size_t next = SkipBlanks(line_, at);
    if (next == line_.size()) break;
    if (byteMayStart && line_[next] == u'\\' &&
        SkipBlanks(line_, next + 1) == line_.size()) {
      continuing_ = true;
      break;
    }
    return Fail("bad hex data: expected bytes of 2 hex digits between commas");
  }
  return true;
}

// "name"=- deletes the value.
void RegistryExportReader::Parser::DeleteValue() {
  if (viewSection_) ForgetViewValue(pending_.name);
  if (area_ != Area::kWantedKey) return;
  if (everyKey_) {
    // Kept, as what must not be there.
    pending_.deleted = true;
    StoreValue();
    return;
  }
  wanted_[key_].values.erase(FoldRegistryName(pending_.name));
}

// A value set twice keeps its first place and spelling and takes the new
// data. REGEDIT4's ANSI texts become UTF-16LE as the import converts them.
void RegistryExportReader::Parser::StoreValue() {
  if (ansiHexText_ &&
      (pending_.type == kRegExpandSz || pending_.type == kRegMultiSz)) {
    pending_.data = AnsiToUtf16(pending_.data);
    pending_.size *= 2;
  }
  if (viewSection_) NoteViewValue();
  if (area_ != Area::kWantedKey) {
    pending_ = ExportValue{};
    return;
  }
  if (pending_.data.size() > maxValueBytes_) {
    pending_.data.resize(maxValueBytes_);
  }
  // Only the values asked for take memory: a key of millions of values
  // keeps those few.
  if (!wantedValues_.empty() &&
      std::none_of(wantedValues_.begin(), wantedValues_.end(),
                   [this](const std::u16string& wanted) {
                     return EqualFolded(pending_.name, wanted);
                   })) {
    pending_ = ExportValue{};
    return;
  }
  auto [it, added] =
      wanted_[key_].values.try_emplace(FoldRegistryName(pending_.name));
  StoredValue& stored = it->second;
  if (added) {
    // A reader of every key keeps as many values as keys, and no more.
    if (everyKey_ && nextOrder_ >= maxKeys_) {
      wanted_[key_].values.erase(it);
      Fail("more than " + std::to_string(maxKeys_) + " values");
      return;
    }
    stored.order = nextOrder_++;
    stored.value = std::move(pending_);
  } else {
    stored.value.type = pending_.type;
    stored.value.data = std::move(pending_.data);
    stored.value.size = pending_.size;
    stored.value.deleted = pending_.deleted;
  }
  pending_ = ExportValue{};
}
