// A streaming reader of registry export files (the "reg export" format):
// bytes go in, in chunks of any size; the HKEY_LOCAL_MACHINE keys asked for
// come out, with their values. It does no I/O and knows no program.
#ifndef PATCHLAUNCHER_REGEXPORT_REGISTRY_EXPORT_H_
#define PATCHLAUNCHER_REGEXPORT_REGISTRY_EXPORT_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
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
  // The first bytes of the data, as many as the reader keeps (all of it
  // unless it was told a limit), and the data's whole size. A text on a line
  // past the reader's line limit counts the units up to there.
  std::vector<std::uint8_t> data;
  std::uint64_t size = 0;
  // Given as "name"=-, the value's deletion: kept so only by a reader of
  // every key (RegistryExportReader::EveryKey), for a file that says what
  // must not be there; any other reader takes the value away.
  bool deleted = false;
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
  // HKLM\SOFTWARE\WOW6432Node (any letter case) exists once the whole file
  // is read, as a wanted key does: a section of it or of a key below it
  // comes after the last deletion that covers it. A 64-bit machine's export
  // made with the 64-bit reg.exe.
  bool hasWow6432Node = false;
  // The file has a section of HKLM\SOFTWARE itself or of HKLM: an export of
  // all of SOFTWARE or more, which has the WOW6432Node key when the machine
  // has one.
  bool hasSoftwareKey = false;
  // The file holds the 32-bit view of a 64-bit Windows, without the 64-bit
  // one: what the 32-bit reg.exe writes there (and plain "wine reg export"
  // in a 64-bit prefix). It has no WOW6432Node key, and in its
  // SOFTWARE\Microsoft\Windows\CurrentVersion, once the file is read, the
  // value "ProgramFilesDir (x86)", which only 64-bit Windows writes, has the
  // type and text (letters in any case) of "ProgramFilesDir", as in the
  // 32-bit view only (the 64-bit view's is the other folder). Noticed
  // whatever keys and values the reader was asked for; see view.cpp for
  // what holds where.
  bool looksLike32BitViewOf64BitWindows = false;
  // The wanted keys that the file covers, by folded path, whether they
  // exist or not: it has a section or a deletion of the key or of one above
  // it, as an export of that key or of one above it has. Of a key at or
  // below SOFTWARE\WOW6432Node, only one at or below that key covers it:
  // the 32-bit reg.exe of a 64-bit Windows exports SOFTWARE without it, and
  // its SOFTWARE says nothing of the view kept there. A key the file does
  // not cover is not known to be absent.
  std::set<std::u16string> covered;
  // Sections of roots other than HKEY_LOCAL_MACHINE, and deletions of keys
  // ([-...]), both of which the reader passes over.
  bool hasOtherRoots = false;
  bool hasKeyDeletions = false;
};

// Registry names compare as Windows compares them: each UTF-16 unit through
// its case folded. This folds a to z, the only units that the registry takes
// for an ASCII letter (recorded under Wine, tests/data/registry_fold.txt),
// and keeps every other unit, so it is exact when one of the two names is
// ASCII, as the wanted keys are.
std::u16string FoldRegistryName(std::u16string_view name);

// A 64-bit Windows keeps its 32-bit view of the keys below SOFTWARE in
// SOFTWARE\WOW6432Node (as Windows spells it; Wine, Wow6432Node), and its
// 64-bit reg.exe exports that view there. The key itself, whose sections tell
// a 64-bit Windows' export (ExportContents::hasWow6432Node):
constexpr std::u16string_view kWow6432Node = u"SOFTWARE\\WOW6432Node";

// The path there of a key of the 32-bit view below SOFTWARE
// ("SOFTWARE\\Dorvik" gives "SOFTWARE\\WOW6432Node\\Dorvik"); empty for a key
// that does not lie below SOFTWARE (letters A to Z in any case), which the
// view does not move.
std::u16string Wow6432NodePath(std::u16string_view key);

// The key of the 32-bit view that a path below SOFTWARE\WOW6432Node (any
// letter case) stands for ("SOFTWARE\\Dorvik" of
// "SOFTWARE\\WOW6432Node\\Dorvik"); empty for any other path.
std::u16string KeyOfWow6432Node(std::u16string_view path);

// The key of contents at path (any letter case), or null.
const ExportKey* FindExportKey(const ExportContents& contents,
                               std::u16string_view path);
// The value of key named name (any letter case; empty for @), or null.
const ExportValue* FindExportValue(const ExportKey& key,
                                   std::u16string_view name);

// Reads one export file in one pass from chunks of any size. The file is
// "Windows Registry Editor Version 5.00" in UTF-16LE with its byte-order mark
// (or in 8 bits, read as Windows-1252) or "REGEDIT4" (8 bits, Windows-1252),
// with CRLF or LF line ends. Only the sections of wanted keys, and of
// SOFTWARE\Microsoft\Windows\CurrentVersion (whose values tell the view,
// see looksLike32BitViewOf64BitWindows), are parsed in full; every other line
// is skipped without being decoded, unless it starts a section, so a fault
// inside another section goes unnoticed. Memory is bounded whatever the
// file: a line is kept up to kMaxLineUnits units (a [key] line longer than
// that is a fault: no key path is so long; a value line is read as far as
// that), a key path that the reader keeps costs its own units, however deep
// (and one deeper, or with a name longer, than the registry holds is a
// fault), and with wanted value names and a limit of bytes, a key keeps only
// those values, each with only that much data (and the reader two values
// of at most 1 KB of its own, the view's).
class RegistryExportReader {
 public:
  static constexpr std::size_t kMaxLineUnits = 1 << 16;
  // The registry's own limits: a key path deeper, or a key name longer, is a
  // fault of the file, as a raw NUL in a key name is.
  static constexpr std::size_t kMaxKeyDepth = 512;
  static constexpr std::size_t kMaxKeyNameUnits = 255;

  // wantedKeys: paths below HKEY_LOCAL_MACHINE ("SOFTWARE\\Dorvik\\Kesmar
  // 21"), in any letter case of A to Z. wantedValues: the names of the values
  // to keep in them (any letter case); empty: every value. maxValueBytes:
  // how much of each value's data to keep.
  explicit RegistryExportReader(
      std::vector<std::u16string> wantedKeys,
      std::vector<std::u16string> wantedValues = {},
      std::size_t maxValueBytes = static_cast<std::size_t>(-1));

  // A reader that wants every key of HKEY_LOCAL_MACHINE that the file has,
  // at most maxKeys (more is a fault), each value with at most maxValueBytes
  // of its data, and that keeps a value's deletion as a value: for a small
  // file that lists what must be there and what must not.
  struct EveryKey {
    std::size_t maxKeys;
    std::size_t maxValueBytes;
  };
  explicit RegistryExportReader(EveryKey every);
  ~RegistryExportReader();
  RegistryExportReader(const RegistryExportReader&) = delete;
  RegistryExportReader& operator=(const RegistryExportReader&) = delete;

  // The next bytes of the file. False once the file is found malformed; the
  // bytes of later calls are then ignored.
  bool Feed(const std::uint8_t* bytes, std::size_t count);
  // The end of the file. False when the file is malformed or cut short
  // (inside a line, a continued value or a UTF-16 unit).
  bool Finish();

  // Where and why the file is malformed: the 1-based line of the fault (0
  // while it is not) and a message in English.
  std::size_t errorLine() const;
  const std::string& errorMessage() const;

  // The keys read, complete once Finish has returned true.
  const ExportContents& contents() const;

 private:
  class Parser;  // the state machine, in regexport/parser.h
  std::unique_ptr<Parser> parser_;
};

#endif  // PATCHLAUNCHER_REGEXPORT_REGISTRY_EXPORT_H_
