// A streaming reader of registry export files (the "reg export" format) that
// keeps only the HKEY_LOCAL_MACHINE keys it is asked for; it does no I/O.
#ifndef PATCHLAUNCHER_PREVIEW_REGISTRY_EXPORT_H_
#define PATCHLAUNCHER_PREVIEW_REGISTRY_EXPORT_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One value, with its data exactly as the registry would store it: "text" is
// REG_SZ (1) with the UTF-16LE units of the text and one zero unit; dword: is
// REG_DWORD (4) in 4 little-endian bytes; hex: is REG_BINARY (3) and hex(N):
// type N, with the bytes as written, except that a REGEDIT4 file's hex(2) and
// hex(7) bytes are ANSI text and become UTF-16LE, as importing the file does.
struct ExportValue {
  std::u16string name;  // empty for the default value (@)
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

// A key with its values in the order the file first sets them. A value set
// again keeps its place and its first spelling, and takes the new data.
struct ExportKey {
  std::u16string path;  // below HKEY_LOCAL_MACHINE, spelt as in the file
  std::vector<ExportValue> values;
};

struct ExportContents {
  // The wanted keys that exist once the whole file is read, by folded path
  // (FoldRegistryName). A key exists when a section of it, or of a key below
  // it, comes after the last deletion that covers it.
  std::map<std::u16string, ExportKey> keys;
  // The file has a section of HKLM\SOFTWARE\WOW6432Node (any letter case) or
  // of a key below it: a 64-bit machine's export.
  bool hasWow6432Node = false;
};

// Registry names compare as Windows compares them: each UTF-16 unit through
// its simple uppercase. This does that for the units whose uppercase is ASCII
// (a to z, U+0131 dotless i, U+017F long s) and keeps every other unit, so it
// is exact when one of the two names is ASCII, as the wanted keys are.
std::u16string FoldRegistryName(std::u16string_view name);

// The key of contents at path (any letter case), or null.
const ExportKey* FindExportKey(const ExportContents& contents,
                               std::u16string_view path);
// The value of key named name (any letter case; empty for @), or null.
const ExportValue* FindExportValue(const ExportKey& key,
                                   std::u16string_view name);

// Reads one export file in one pass from chunks of any size. The file is
// "Windows Registry Editor Version 5.00" in UTF-16LE with its byte-order mark
// (or in 8 bits, read as Windows-1252) or "REGEDIT4" (8 bits, Windows-1252),
// with CRLF or LF line ends. Only the sections of wanted keys are parsed in
// full; every other line is skipped without being decoded, unless it starts a
// section, so a fault inside an unwanted section goes unnoticed. Memory grows
// with the wanted keys' contents and the longest line parsed, not with the
// file.
class RegistryExportReader {
 public:
  // wantedKeys: paths below HKEY_LOCAL_MACHINE ("SOFTWARE\\Dorvik\\Kesmar
  // 21"), in any letter case of A to Z.
  explicit RegistryExportReader(std::vector<std::u16string> wantedKeys);

  // The next bytes of the file. False once the file is found malformed; the
  // bytes of later calls are then ignored.
  bool Feed(const std::uint8_t* bytes, std::size_t count);
  // The end of the file. False when the file is malformed or cut short
  // (inside a line, a continued value or a UTF-16 unit).
  bool Finish();

  // Where and why the file is malformed: the 1-based line of the fault (0
  // while it is not) and a message in English.
  std::size_t errorLine() const { return errorLine_; }
  const std::string& errorMessage() const { return errorMessage_; }

  // The keys read, complete once Finish has returned true.
  const ExportContents& contents() const { return contents_; }

 private:
  // Where the current line belongs.
  enum class Area { kHeader, kNoKey, kWantedKey, kSkipped };
  // What the scan does with the bytes of the current line.
  enum class Scan { kLineStart, kSkipLine, kCollect };

  struct StoredValue {
    std::size_t order = 0;  // when the name was first set
    ExportValue value;
  };
  // The folded wanted keys and the WOW6432Node key as a tree whose edges are
  // runs of units, so a section's path is matched against all of them in one
  // walk that stops where no wanted key goes on.
  struct Node {
    std::uint32_t begin = 0, size = 0;  // its run of units in units_
    bool wow = false;                   // SOFTWARE\WOW6432NODE ends here
    std::int32_t key = -1;              // the wanted key that ends here
    std::int32_t child = -1, sibling = -1;
  };
  struct WantedKey {
    std::u16string folded;
    bool exists = false;
    std::u16string path;
    std::map<std::u16string, StoredValue> values;  // by folded name
  };

  bool TakeStart(const std::uint8_t** bytes, std::size_t* count);
  void StartEncoding();
  void FeedUnits(const std::uint8_t* at, const std::uint8_t* end);
  const std::uint8_t* FindLineEnd(const std::uint8_t* at,
                                  const std::uint8_t* end) const;
  char16_t UnitAt(const std::uint8_t* at) const;
  const std::uint8_t* SkipLines(const std::uint8_t* at,
                                const std::uint8_t* end);
  void Collect(const std::uint8_t* at, const std::uint8_t* end);
  void EndLine();

  void ParseLine();
  std::string NotAnExport() const;
  void HeaderLine();
  void SectionLine();
  std::int32_t AddPath(std::u16string_view folded);
  std::int32_t AddNode(std::int32_t parent, std::u16string_view units);
  void SplitNode(std::int32_t node, std::uint32_t keep);
  void EnterKey(std::u16string_view path);
  void WalkKeys(std::u16string_view path);
  void KeyExists(std::size_t index, std::u16string_view path, bool own);
  void DeleteKey(std::u16string_view path);
  void TakeKeys();

  void ValueLine();
  std::size_t ReadQuoted(std::size_t at, std::u16string* text,
                         const char* what);
  bool HasPrefix(std::size_t at, std::u16string_view prefix) const;
  void ReadData(std::size_t at);
  std::size_t HexDigits(std::size_t at) const;
  std::uint32_t HexNumber(std::size_t at, std::size_t digits) const;
  void ReadDword(std::size_t at);
  void ReadHexType(std::size_t at);
  void ContinuedLine();
  bool ReadHexBytes(std::size_t at);
  void EndHexLine();
  void StoreValue();
  bool Fail(std::string message);

  std::vector<WantedKey> wanted_;
  std::vector<Node> nodes_;  // nodes_[0]: the empty path
  std::u16string units_;
  // The first units of the last section's path, up to and with the one where
  // its walk of the tree stopped (empty when it went to the path's end): a
  // path that starts with them walks the same way and changes nothing.
  std::u16string lastWalk_;
  ExportContents contents_;

  // The first two bytes tell the encoding; a UTF-16 unit split between two
  // chunks waits in carry_.
  std::uint8_t start_[2] = {};
  std::size_t startCount_ = 0;
  std::size_t unitBytes_ = 0;  // 0 until the encoding is known
  int carry_ = -1;
  bool ansiHexText_ = false;  // REGEDIT4: hex(2) and hex(7) hold ANSI text

  Area area_ = Area::kHeader;
  Scan scan_ = Scan::kLineStart;
  std::size_t lineNumber_ = 1;
  // The current line decoded, from its first unit other than a blank; the
  // buffer keeps the size of the longest line so far.
  std::vector<char16_t> lineUnits_;
  std::size_t lineSize_ = 0;
  std::u16string_view line_;  // while a line is parsed: it without its CR
  std::size_t key_ = 0;       // kWantedKey: the index of the section's key
  std::size_t nextOrder_ = 0;

  // A hex value whose line ended in "\": the next line goes on with it.
  bool continuing_ = false;
  std::size_t continuedFrom_ = 0;
  ExportValue pending_;

  bool failed_ = false;
  bool finished_ = false;
  std::size_t errorLine_ = 0;
  std::string errorMessage_;
};

#endif  // PATCHLAUNCHER_PREVIEW_REGISTRY_EXPORT_H_
