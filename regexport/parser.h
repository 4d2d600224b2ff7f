// Inside the export reader: its state machine, shared by the files that
// implement it (stream.cpp: bytes, lines, header and sections; keys.cpp:
// the wanted keys; values.cpp: value lines; view.cpp: the values that tell
// the export's view). Nothing outside regexport/ includes this.
#ifndef PATCHLAUNCHER_REGEXPORT_PARSER_H_
#define PATCHLAUNCHER_REGEXPORT_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "regexport/registry_export.h"

class RegistryExportReader::Parser {
 public:
  // wantedKeys: paths below HKEY_LOCAL_MACHINE ("SOFTWARE\\Dorvik\\Kesmar
  // 21"), in any letter case of A to Z.
  Parser(std::vector<std::u16string> wantedKeys,
         std::vector<std::u16string> wantedValues, std::size_t maxValueBytes);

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

  // Every key of HKEY_LOCAL_MACHINE is wanted, at most maxKeys, and value
  // deletions are kept.
  void WantEveryKey(std::size_t maxKeys) {
    everyKey_ = true;
    maxKeys_ = maxKeys;
  }

 private:
  // Where the current line belongs. kViewKey: the section of the key whose
  // values tell the view, when it is not wanted.
  enum class Area { kHeader, kNoKey, kWantedKey, kViewKey, kSkipped };
  // What the scan does with the bytes of the current line.
  enum class Scan { kLineStart, kSkipLine, kCollect };

  struct StoredValue {
    std::size_t order = 0;  // when the name was first set
    ExportValue value;
  };
  // What a folded key path is to the reader: a wanted key, the WOW6432Node
  // key, the key whose values tell the view, or none but above one of them.
  struct Known {
    std::int32_t key = -1;   // the wanted key of this path
    bool wow = false;        // SOFTWARE\WOW6432NODE
    bool software = false;   // SOFTWARE
    bool view = false;       // SOFTWARE\MICROSOFT\WINDOWS\CURRENTVERSION
    bool sectioned = false;  // the file has a section of this very key
  };
  // One of the values that tell the view, as the file last set it: its data
  // only when it is whole and short (a longer one tells nothing).
  struct ViewValue {
    static constexpr std::size_t kMaxBytes = 1024;  // 511 units and a zero
    bool set = false;
    bool whole = false;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
  };
  struct WantedKey {
    std::u16string folded;
    bool exists = false;
    bool deleted = false;  // a deletion of it or of a key above it came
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
  bool KeyPathFits(std::u16string_view path);
  const std::u16string& ChildKey(std::uint32_t parent, std::u16string_view path,
                                 std::size_t at, std::size_t end);
  std::int64_t FindChild(std::uint32_t parent, std::u16string_view path,
                         std::size_t at, std::size_t end);
  std::int64_t FindKnown(std::u16string_view path);
  Known& AddKnown(std::u16string_view folded);
  void EnterKey(std::u16string_view path);
  void KeyExists(std::size_t index, std::u16string_view path, bool own);
  void DeleteKey(std::u16string_view path);
  bool Want(std::u16string_view path);
  bool IsCovered(const std::u16string& folded) const;
  void TakeKeys();

  void NoteViewValue();
  void ForgetViewValue(std::u16string_view name);
  void ForgetViewValues();
  bool LooksLike32BitView() const;

  void ValueLine();
  std::size_t ReadQuoted(std::size_t at, std::u16string* text,
                         const char* what);
  bool HasPrefix(std::size_t at, std::u16string_view prefix) const;
  std::size_t KeptBytes() const;
  void ReadData(std::size_t at);
  std::size_t HexDigits(std::size_t at) const;
  std::uint32_t HexNumber(std::size_t at, std::size_t digits) const;
  void ReadDword(std::size_t at);
  void ReadHexType(std::size_t at);
  void ContinuedLine();
  bool ReadHexBytes(std::size_t at);
  void EndHexLine();
  void DeleteValue();
  void StoreValue();
  bool Fail(std::string message);

  std::vector<WantedKey> wanted_;
  bool everyKey_ = false;
  std::size_t maxKeys_ = 0;
  std::vector<std::u16string> wantedValues_;  // folded; empty: all
  std::size_t maxValueBytes_;
  // The known paths as a tree of their folded segments, so that a path
  // costs its own units and no more, however deep: nodes_[0] is the empty
  // path (all of HKEY_LOCAL_MACHINE), and children_ finds a node's child by
  // the parent's index in two units followed by the child's folded segment.
  std::vector<Known> nodes_;
  std::unordered_map<std::u16string, std::uint32_t> children_;
  std::u16string childKey_;  // the key of the child being looked up
  // The last section's path up to the end of the segment that was not
  // known (empty when every segment was), where that segment began, and the
  // node of the path before it.
  std::u16string lastMiss_;
  std::size_t resume_ = 0;
  std::uint32_t resumeNode_ = 0;
  ExportContents contents_;  // hasWow6432Node: whether the key exists so far
  // The section is of the key whose values tell the view (wanted or not).
  bool viewSection_ = false;
  ViewValue viewValues_[2];  // by the index of its name in view.cpp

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
  bool lineCut_ = false;      // the line passed kMaxLineUnits: the rest is gone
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

#endif  // PATCHLAUNCHER_REGEXPORT_PARSER_H_
