// Tests of the registry export reader: tables of export texts in both
// encodings with the keys they must give or the line they must name, and
// every file fed again in pieces of every size.

#include "regexport/registry_export.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/recording.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char16_t kKesmar[] = u"SOFTWARE\\Dorvik\\Kesmar 21";
constexpr char16_t kKesmar32[] = u"SOFTWARE\\WOW6432Node\\Dorvik\\Kesmar 21";
constexpr char16_t kLumbrel[] =
    u"SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\v21.0";

const std::vector<std::u16string> kWanted = {kKesmar, kKesmar32, kLumbrel};

// ---- Files and expected contents, written independently of the reader -----

std::u16string Crlf(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\n') out += u'\r';
    out += c;
  }
  return out;
}

// UTF-16LE with the byte-order mark, line ends as given.
Bytes Utf16(std::u16string_view text) {
  Bytes bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

// An 8-bit file: the bytes of text as they are.
Bytes Ansi(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A version 5 export in UTF-16LE with CRLF line ends.
Bytes V5(std::u16string_view body) {
  return Utf16(
      Crlf(u"Windows Registry Editor Version 5.00\n\n" + std::u16string(body)));
}

// A REGEDIT4 export (bytes as Windows-1252) with CRLF line ends.
Bytes R4(std::string_view body) {
  std::string text = "REGEDIT4\n\n" + std::string(body);
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return Ansi(out);
}

Bytes Units(std::u16string_view text) {
  Bytes data;
  for (char16_t c : text) {
    data.push_back(static_cast<std::uint8_t>(c & 0xFF));
    data.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return data;
}

ExportValue Value(std::u16string name, std::uint32_t type, Bytes data) {
  return ExportValue{std::move(name), type, std::move(data)};
}

// REG_SZ: the units and one zero unit.
ExportValue Sz(std::u16string name, std::u16string_view text) {
  return Value(std::move(name), 1, Units(std::u16string(text) + u'\0'));
}

ExportValue Dword(std::u16string name, std::uint32_t n) {
  return Value(
      std::move(name), 4,
      {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
       static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)});
}

// A key expected under the wanted key it answers, spelt as the file writes
// it (by default as the wanted key).
struct Filed {
  std::u16string wanted;
  ExportKey key;
};

Filed Key(const char16_t* wanted, std::vector<ExportValue> values = {},
          const char16_t* written = nullptr) {
  return Filed{wanted,
               ExportKey{written ? written : wanted, std::move(values)}};
}

// ---- Comparison ------------------------------------------------------------

std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "<%04X>", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

std::string Show(const ExportKey& key) {
  std::ostringstream out;
  out << "[" << Narrow(key.path) << "]\n";
  for (const ExportValue& v : key.values) {
    out << "  \"" << Narrow(v.name) << "\" type " << v.type << ":";
    for (std::uint8_t b : v.data) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02x", b);
      out << hex;
    }
    out << "\n";
  }
  return out.str();
}

// A-to-Z folding only: enough for the ASCII paths the tables expect.
std::u16string UpperAscii(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
  }
  return s;
}

// The keys as text, each after the map key it is filed under.
std::string Show(const ExportContents& contents) {
  std::string out = contents.hasWow6432Node ? "wow6432node\n" : "";
  if (contents.looksLike32BitViewOf64BitWindows) out += "32-bit view\n";
  for (const auto& [folded, key] : contents.keys) {
    out += Narrow(folded) + " = " + Show(key);
  }
  return out;
}

std::string Show(const std::vector<Filed>& keys, bool wow) {
  std::map<std::u16string, const ExportKey*> sorted;
  for (const Filed& f : keys) sorted[UpperAscii(f.wanted)] = &f.key;
  std::string out = wow ? "wow6432node\n" : "";
  for (const auto& [folded, key] : sorted) {
    out += Narrow(folded) + " = " + Show(*key);
  }
  return out;
}

// What a reading gave: its contents, or the line and message of its fault.
struct Outcome {
  bool ok = false;
  std::size_t line = 0;
  std::string message;
  std::string contents;
};

Outcome Read(const Bytes& file, std::size_t chunk = 0,
             const std::vector<std::u16string>& wanted = kWanted) {
  RegistryExportReader reader(wanted);
  if (chunk == 0) chunk = file.size() + 1;
  bool fed = true;
  for (std::size_t at = 0; at < file.size() && fed; at += chunk) {
    fed = reader.Feed(file.data() + at, std::min(chunk, file.size() - at));
  }
  Outcome outcome;
  outcome.ok = reader.Finish();
  EXPECT_TRUE(fed || !outcome.ok) << "Finish passed a failed file";
  outcome.line = reader.errorLine();
  outcome.message = reader.errorMessage();
  outcome.contents = Show(reader.contents());
  return outcome;
}

// The contents of a version 5 export of body, which must read.
ExportContents ReadV5(std::u16string_view body) {
  RegistryExportReader reader(kWanted);
  const Bytes file = V5(body);
  EXPECT_TRUE(reader.Feed(file.data(), file.size()));
  EXPECT_TRUE(reader.Finish()) << reader.errorMessage();
  return reader.contents();
}

// ---- Files that read -------------------------------------------------------

struct Case {
  const char* what;
  Bytes file;
  std::vector<Filed> keys;
  bool wow = false;
};

const Case kReadCases[] = {
    {"sections in the order of the tree, parents first, as reg writes them",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 2]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"\"Install Version\"=\"21.0\"\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21\\Sub]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\Other "
        u"Long Name]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\"
        u"v21.0]\n"
        u"\"Version\"=\"21.0\"\n"),
     {Key(kKesmar, {Sz(u"Install Version", u"21.0")}),
      Key(kLumbrel, {Sz(u"Version", u"21.0")})}},
    {"every kind of value, version 5",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"@=\"default\"\n"
        u"\"Install Version\"=\"21.0\"\n"
        u"\"Empty\"=\"\"\n"
        // 0x0A bytes inside units: U+0A41 then U+0100, and U+010A.
        u"\"Unicode\"=\"\u00e9\u20ac\u4e2d\u0a41\u0100\u010a\"\n"
        u"\"Count\"=dword:0000002a\n"
        u"\"Short\"=dword:7\n"
        u"\"Top\"=dword:FFFFFFFF\n"
        u"\"Blob\"=hex:00,ff,1\n"
        u"\"NoBytes\"=hex:\n"
        u"\"Path\"=hex(2):25,00,41,00,00,00\n"
        u"\"List\"=hex(7):61,00,00,00,00,00\n"
        u"\"Big\"=hex(b):01,02,03,04,05,06,07,08\n"
        u"\"None\"=hex(0):\n"
        u"\"High\"=hex(80000000):01\n"
        u"\"Upper\"=hex(A):ab,CD\n"),
     {Key(kKesmar,
          {Sz(u"", u"default"), Sz(u"Install Version", u"21.0"),
           Sz(u"Empty", u""),
           Sz(u"Unicode", u"\u00e9\u20ac\u4e2d\u0a41\u0100\u010a"),
           Dword(u"Count", 42), Dword(u"Short", 7), Dword(u"Top", 0xFFFFFFFF),
           Value(u"Blob", 3, {0x00, 0xFF, 0x01}), Value(u"NoBytes", 3, {}),
           Value(u"Path", 2, {0x25, 0, 0x41, 0, 0, 0}),
           Value(u"List", 7, {0x61, 0, 0, 0, 0, 0}),
           Value(u"Big", 11, {1, 2, 3, 4, 5, 6, 7, 8}), Value(u"None", 0, {}),
           Value(u"High", 0x80000000, {1}),
           Value(u"Upper", 10, {0xAB, 0xCD})})}},
    {"REGEDIT4: Windows-1252 text; hex(2) and hex(7) become UTF-16",
     R4("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        "\"Name\"=\"caf\xe9 \x80\x81\"\n"
        "\"Path\"=hex(2):25,41,e9,80,00\n"
        "\"List\"=hex(7):61,00,62,00,00\n"
        "\"Raw\"=hex:e9,80\n"
        "\"Sz\"=hex(1):61,00\n"
        "\"Count\"=dword:00000010\n"),
     {Key(kKesmar,
          {Sz(u"Name", u"caf\u00e9 \u20ac\u0081"),
           Value(u"Path", 2, Units(std::u16string(u"%A\u00e9\u20ac\0", 5))),
           Value(u"List", 7, Units(std::u16string(u"a\0b\0\0", 5))),
           Value(u"Raw", 3, {0xE9, 0x80}), Value(u"Sz", 1, {0x61, 0x00}),
           Dword(u"Count", 16)})}},
    {"version 5 in 8 bits: Windows-1252 text, hex(2) bytes as given",
     Ansi("Windows Registry Editor Version 5.00\r\n\r\n"
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\r\n"
          "\"Name\"=\"\xe9\"\r\n"
          "\"Path\"=hex(2):41,00,00,00\r\n"),
     {Key(kKesmar,
          {Sz(u"Name", u"\u00e9"), Value(u"Path", 2, {0x41, 0, 0, 0})})}},
    {"LF line ends, and a last line of blanks without one",
     Utf16(u"Windows Registry Editor Version 5.00\n\n"
           u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
           u"\"Install Version\"=\"21.0\"\n  "),
     {Key(kKesmar, {Sz(u"Install Version", u"21.0")})}},
    {"continuation lines, their leading blanks skipped",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"\"Blob\"=hex:00,01,\\\n"
        u"  02,03,\\\n"
        u"\t 04\n"
        u"\"Blanks\"=hex:05, \\ \n"
        u"  06,\n"
        u"\"Start\"=hex(7):\\\n"
        u"  61,00,00,00\n"
        u"\"After\"=\"x\"\n"),
     {Key(kKesmar,
          {Value(u"Blob", 3, {0, 1, 2, 3, 4}), Value(u"Blanks", 3, {5, 6}),
           Value(u"Start", 7, {0x61, 0, 0, 0}), Sz(u"After", u"x")})}},
    {"escapes in names and texts",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"\"a\\\"b\\\\c\"=\"C:\\\\Program Files\\\\\"\n"
        u"\"Quoted\"=\"\\\"x\\\" y\"\n"
        u"\"Lines\"=\"a\\nb\\rc\"\n"
        u"\"[Not a key]\"=\"[x]\"\n"),
     {Key(kKesmar,
          {Sz(u"a\"b\\c", u"C:\\Program Files\\"), Sz(u"Quoted", u"\"x\" y"),
           Sz(u"Lines", u"a\nb\rc"), Sz(u"[Not a key]", u"[x]")})}},
    {"deleted values, the default one too",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"@=\"d\"\n"
        u"\"Install Version\"=\"21.0\"\n"
        u"\"Keep\"=dword:1\n"
        u"\"INSTALL VERSION\"=-\n"
        u"@=-\n"
        u"\"Never\"=-\n"),
     {Key(kKesmar, {Dword(u"Keep", 1)})}},
    {"a deleted key takes its values and keys below; a later section "
     "makes it again",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"\"Old\"=\"1\"\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\"
        u"v21.0]\n"
        u"\"Version\"=\"21.0\"\n"
        u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\dorvik]\n"
        u"\"Ignored\"=\"after a deletion\"\n"
        u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"\"New\"=\"2\"\n"),
     {Key(kKesmar, {Sz(u"New", u"2")})}},
    {"deleting a key below or beside a wanted key leaves it",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"\"Keep\"=\"1\"\n"
        u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21\\Sub]\n"
        u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 2]\n"
        u"[-HKEY_CURRENT_USER\\SOFTWARE\\Dorvik]\n"),
     {Key(kKesmar, {Sz(u"Keep", u"1")})}},
    {"a key exists through a section below it, and with no values",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\dorvik\\kesmar 21\\Sub\\Deeper]\n"
        u"\"Other\"=\"not this key's\"\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\"
        u"v21.0]\n"),
     {Key(kKesmar, {}, u"SOFTWARE\\dorvik\\kesmar 21"), Key(kLumbrel)}},
    {"a key below a deleted one makes it again, as do its neighbours",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21\\One]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21\\Two]\n"
        u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21\\Three]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\A]\n"
        u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\B]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\"
        u"v21.0\\x]\n"),
     {Key(kKesmar, {}, u"SOFTWARE\\Dorvik\\Kesmar 21"), Key(kLumbrel)}},
    {"repeated sections merge; a value set again keeps its place and name",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"\"a\"=\"1\"\n"
        u"\"b\"=\"2\"\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n"
        u"\"a\"=\"other key\"\n"
        u"[HKEY_LOCAL_MACHINE\\software\\DORVIK\\kesmar 21]\n"
        u"\"A\"=dword:3\n"
        u"\"c\"=\"4\"\n"),
     {Key(kKesmar, {Dword(u"a", 3), Sz(u"b", u"2"), Sz(u"c", u"4")})}},
    // Recorded under Wine: its registry takes neither for I or S.
    {"names fold as the registry does: not dotless i, long s, Kelvin, accent",
     V5(u"[HKEY_LOCAL_MACHINE\\\u017fOFTWARE\\Dorv\u0131k\\Kesmar 21]\n"
        u"\"Install Version\"=\"21.0\"\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\\u212AesmarVersions\\"
        u"Lumbrel\\v21.0]\n"
        u"\"Kelvin\"=\"sign\"\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\"
        u"Lumbr\u00e9l\\v21.0]\n"
        u"\"Accent\"=\"e\"\n"),
     {}},
    {"WOW6432Node in another letter case: the 32-bit view's key",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\wow6432node\\Dorvik\\Kesmar 21]\n"
        u"\"Install Version\"=\"21.0\"\n"),
     {Key(kKesmar32, {Sz(u"Install Version", u"21.0")},
          u"SOFTWARE\\wow6432node\\Dorvik\\Kesmar 21")},
     true},
    {"WOW6432Node alone, as Wine spells it",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node]\n"),
     {},
     true},
    {"WOW6432Node elsewhere, or deleted, or a longer name: no 64-bit view",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Nodes]\n"
        u"[HKEY_CURRENT_USER\\SOFTWARE\\Wow6432Node]\n"
        u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Dorvik]\n"),
     {}},
    {"other hives are valid and not read; neither are unwanted keys",
     V5(u"[HKEY_CURRENT_USER\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"\"a\"=\"1\"\n"
        u"[HKEY_CLASSES_ROOT\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"[HKEY_USERS\\S-1-5-18\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"[hkey_current_config\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 210]\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik]\n"
        u"[HKEY_LOCAL_MACHINE]\n"),
     {}},
    {"an unwanted key's lines are not read, faults and all",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n"
        u"\"a\"=dwrd:1\n"
        u"garbage \"[x] \u0a41\u0100\u010a\n"
        u"\"b\"=hex:00,\\\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
        u"\"Install Version\"=\"21.0\"\n"),
     {Key(kKesmar, {Sz(u"Install Version", u"21.0")})}},
    {"blanks, comments and the other leniencies of the import",
     V5(u"; a comment\n"
        u"# another\n"
        u"  [HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21\\] ; after\n"
        u"  \"Spaced\" = \"1\"  \n"
        u"@ =dword: 2\n"
        u"\"Comma\"=hex:01,02,\n"
        u"\n"
        u"   ;\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]Name]\n"
        u"\"x\"=\"y\"\n"),
     {Key(kKesmar,
          {Sz(u"Spaced", u"1"), Dword(u"", 2), Value(u"Comma", 3, {1, 2})})}},
};

TEST(RegistryExportTest, ReadsTheWantedKeys) {
  for (const Case& c : kReadCases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = Read(c.file);
    ASSERT_TRUE(outcome.ok)
        << "line " << outcome.line << ": " << outcome.message;
    EXPECT_EQ(outcome.contents, Show(c.keys, c.wow));
  }
}

// ---- Files that do not ----------------------------------------------------

struct ErrorCase {
  const char* what;
  Bytes file;
  std::size_t line;
  const char* message;  // a part of the message
};

const char16_t kSection[] =
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n";

// A version 5 file whose line 4 is line, in the wanted key's section.
Bytes InKey(std::u16string_view line) {
  return V5(kSection + std::u16string(line) + u"\n\"After\"=\"x\"\n");
}

Bytes NoMark(Bytes file) {
  file.erase(file.begin(), file.begin() + 2);
  return file;
}

const ErrorCase kErrorCases[] = {
    {"an empty file", {}, 1, "empty"},
    {"a byte-order mark alone", {0xFF, 0xFE}, 1, "not a registry export"},
    {"a misspelt header", Utf16(u"Windows Registry Editor Version 5.0\r\n"), 1,
     "not a registry export"},
    {"a header with a blank after it", Ansi("REGEDIT4 \r\n"), 1,
     "not a registry export"},
    {"a blank line before the header", Ansi("\r\nREGEDIT4\r\n"), 1,
     "not a registry export"},
    {"an empty line before the header", Ansi("\nREGEDIT4\n"), 1,
     "not a registry export"},
    {"UTF-16 without its byte-order mark", NoMark(Utf16(u"REGEDIT4\r\n")), 1,
     "not a registry export"},
    {"a long first line without a line end", Ansi(std::string(5000, 'x')), 1,
     "not a registry export"},
    {"the header without its line end", Ansi("REGEDIT4"), 1, "cut"},
    {"a key line without ]", V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\n"), 3,
     "closing ]"},
    {"an unknown root", V5(u"\n[HKEY_LOCAL_MACHINES\\SOFTWARE]\n"), 4,
     "unknown root"},
    {"a short root name", V5(u"[HKLM\\SOFTWARE\\Dorvik\\Kesmar 21]\n"), 3,
     "unknown root"},
    {"an empty key line", V5(u"[]\n"), 3, "unknown root"},
    {"a value before any key", V5(u"\"a\"=\"1\"\n"), 3, "before the first key"},
    {"text before any key", V5(u"hello\n"), 3, "expected a [key] line"},
    {"a line that is no value", InKey(u"Install Version=21.0"), 4,
     "expected a [key] line"},
    {"a name without its closing quote", InKey(u"\"Install Version=21.0"), 4,
     "no closing quote"},
    {"no = after the name", InKey(u"\"Install Version\" \"21.0\""), 4,
     "expected ="},
    {"a text without its closing quote", InKey(u"\"a\"=\"21.0"), 4,
     "no closing quote"},
    {"a text ending in a lone backslash", InKey(u"\"a\"=\"21.0\\"), 4,
     "no closing quote"},
    {"text after the closing quote", InKey(u"\"a\"=\"1\" 2"), 4,
     "after the closing quote"},
    {"an unknown escape", InKey(u"\"a\"=\"C:\\Temp\""), 4, "unknown escape"},
    {"an unknown escape in a name", InKey(u"\"\\t\"=\"1\""), 4,
     "unknown escape"},
    // What no export holds: the import would read these another way.
    {"a raw NUL in a text", InKey(std::u16string(u"\"a\"=\"2\0\"", 7)), 4,
     "a raw NUL in the text"},
    {"a raw NUL in a name", InKey(std::u16string(u"\"a\0\"=\"2\"", 7)), 4,
     "a raw NUL in the value's name"},
    {"a lone carriage return in a text", InKey(u"\"a\"=\"2\r1\""), 4,
     "a carriage return without its line feed"},
    {"an empty segment", V5(u"\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\Dorvik]\n"), 4,
     "an empty segment"},
    {"a leading backslash", V5(u"\n[HKEY_LOCAL_MACHINE\\\\SOFTWARE]\n"), 4,
     "an empty segment"},
    {"an unknown kind of value", InKey(u"\"a\"=str:\"1\""), 4,
     "unknown kind of value"},
    {"dword in capitals", InKey(u"\"a\"=DWORD:1"), 4, "unknown kind of value"},
    {"no data", InKey(u"\"a\"="), 4, "unknown kind of value"},
    {"dword: without digits", InKey(u"\"a\"=dword:"), 4, "1 to 8 hex digits"},
    {"dword: of 9 digits", InKey(u"\"a\"=dword:000000001"), 4,
     "1 to 8 hex digits"},
    {"dword: with a non-digit", InKey(u"\"a\"=dword:12x"), 4,
     "1 to 8 hex digits"},
    {"a negative dword", InKey(u"\"a\"=dword:-1"), 4, "1 to 8 hex digits"},
    {"hex() without a type", InKey(u"\"a\"=hex():00"), 4, "hex(N):"},
    {"a type of 9 digits", InKey(u"\"a\"=hex(100000000):00"), 4, "hex(N):"},
    {"a type that is not hex", InKey(u"\"a\"=hex(g):00"), 4, "hex(N):"},
    {"a type without )", InKey(u"\"a\"=hex(2:00"), 4, "hex(N):"},
    {"hex(N) without :", InKey(u"\"a\"=hex(2)00"), 4, "hex(N):"},
    {"hex without :", InKey(u"\"a\"=hex 00"), 4, "hex:"},
    {"a byte that is not hex", InKey(u"\"a\"=hex:0g"), 4, "bad hex"},
    {"a byte of 3 digits", InKey(u"\"a\"=hex:123"), 4, "bad hex"},
    {"two commas", InKey(u"\"a\"=hex:00,,01"), 4, "bad hex"},
    {"bytes without a comma", InKey(u"\"a\"=hex:00 01"), 4, "bad hex"},
    {"a blank before the first byte", InKey(u"\"a\"=hex: 00"), 4, "bad hex"},
    {"a continuation without a comma", InKey(u"\"a\"=hex:00,01\\\n  02"), 4,
     "bad hex"},
    {"a bad byte on a continued line", InKey(u"\"a\"=hex:00,\\\n  01,\\\n  0x"),
     6, "bad hex"},
    {"a blank line where the value goes on", InKey(u"\"a\"=hex:00,\\\n"), 5,
     "blank"},
    {"an empty line where the value goes on (LF ends)",
     Utf16(u"REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
           u"\"a\"=hex:00,\\\n\n\"b\"=\"1\"\n"),
     4, "blank"},
    {"a key line where the value goes on",
     InKey(u"\"a\"=hex:00,\\\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]"), 5,
     "bad hex"},
    {"the file ends where the value goes on",
     V5(std::u16string(kSection) + u"\"a\"=hex:00,\\\n  01,\\\n"), 5,
     "goes on"},
    {"the file cut inside a wanted key's line",
     Utf16(Crlf(u"REGEDIT4\n") + kSection + u"\"a\"=dword:0000"), 3, "cut"},
    {"the file cut inside a skipped line",
     Utf16(u"REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"a\"=dword:0000"), 3, "cut"},
    {"the file cut after a carriage return",
     Utf16(u"REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\r"), 3, "cut"},
    {"the file cut inside a UTF-16 unit",
     [] {
       Bytes b = V5(kSection);
       b.push_back('x');
       return b;
     }(),
     4, "UTF-16 unit"},
    {"REGEDIT4, lines counted with LF ends",
     Ansi("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
          "\"a\"=\"1\"\n\"b\"=hex:zz\n"),
     5, "bad hex"},
    // Its values tell the view, so its lines are read, wanted or not.
    {"a fault in the key that tells the view",
     V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"
        u"\"ProgramFilesDir\"=dwrd:1\n"),
     4, "unknown kind of value"},
};

TEST(RegistryExportTest, NamesTheLineOfAFault) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.what);
    RegistryExportReader reader(kWanted);
    const bool fed = reader.Feed(c.file.data(), c.file.size());
    EXPECT_FALSE(reader.Finish());
    EXPECT_EQ(reader.errorLine(), c.line) << reader.errorMessage();
    EXPECT_NE(reader.errorMessage().find(c.message), std::string::npos)
        << reader.errorMessage();
    // No keys from a bad file, and the fault stays once found.
    EXPECT_TRUE(reader.contents().keys.empty());
    if (!fed) {
      const std::uint8_t more[] = {'\n'};
      EXPECT_FALSE(reader.Feed(more, 1));
      EXPECT_EQ(reader.errorLine(), c.line);
    }
  }
}

// ---- Which views the file holds ---------------------------------------------

// A body of section and value lines, each ended by a line end.
std::u16string Lines(std::initializer_list<std::u16string_view> lines) {
  std::u16string body;
  for (std::u16string_view line : lines) body += std::u16string(line) + u'\n';
  return body;
}

constexpr char16_t kWowKey[] = u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node]";
constexpr char16_t kWowBelow[] =
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Dorvik\\Other]";
constexpr char16_t kWowDeleted[] =
    u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node]";

struct WowCase {
  const char* what;
  std::u16string body;
  bool exists;
};

// Whether HKLM\SOFTWARE\WOW6432Node exists once the file is read, with the
// file's own deletions: a deletion takes the key and all below it, a later
// section makes it (or a key below it) again.
const WowCase kWowCases[] = {
    {"a section of the key", Lines({kWowKey}), true},
    {"a section of a key below it", Lines({kWowBelow}), true},
    {"in another letter case",
     Lines({u"[HKEY_LOCAL_MACHINE\\software\\wOW6432NODE\\x]"}), true},
    {"a deletion alone", Lines({kWowDeleted}), false},
    {"only a key below it deleted",
     Lines({u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Dorvik]"}), false},
    {"made, then deleted", Lines({kWowBelow, kWowDeleted}), false},
    {"made, then deleted in another letter case and with a backslash",
     Lines({kWowKey, u"[-HKEY_LOCAL_MACHINE\\software\\WOW6432NODE\\]"}),
     false},
    {"made, then SOFTWARE deleted",
     Lines({kWowKey, u"[-HKEY_LOCAL_MACHINE\\SOFTWARE]"}), false},
    {"made, then all of HKEY_LOCAL_MACHINE deleted",
     Lines({kWowBelow, u"[-HKEY_LOCAL_MACHINE]"}), false},
    {"deleted, then made", Lines({kWowDeleted, kWowBelow}), true},
    // The same first segments as the section before the deletion: the walk
    // must not take them for keys that still exist.
    {"made, deleted, made again below the key seen before",
     Lines({kWowBelow, kWowDeleted,
            u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Dorvik\\Other\\x]"}),
     true},
    {"made, deleted, then the key seen before again",
     Lines({kWowBelow, kWowDeleted, kWowBelow}), true},
    {"a key below it deleted: the key stays",
     Lines({kWowBelow,
            u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Dorvik\\Other]",
            u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Dorvik]"}),
     true},
    {"a neighbour, a shorter name or another root deleted",
     Lines({kWowKey, u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Nodes]",
            u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow643]",
            u"[-HKEY_CURRENT_USER\\SOFTWARE\\Wow6432Node]"}),
     true},
    {"deleted, then a key of its name elsewhere",
     Lines({kWowKey, kWowDeleted,
            u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node]",
            u"[HKEY_CURRENT_USER\\SOFTWARE\\Wow6432Node]"}),
     false},
};

TEST(RegistryExportTest, TellsWhetherTheWow6432NodeKeyExists) {
  for (const WowCase& c : kWowCases) {
    SCOPED_TRACE(c.what);
    const Bytes file = V5(c.body);
    RegistryExportReader reader(kWanted);
    ASSERT_TRUE(reader.Feed(file.data(), file.size()));
    ASSERT_TRUE(reader.Finish()) << reader.errorMessage();
    EXPECT_EQ(reader.contents().hasWow6432Node, c.exists);
  }
}

// Where a 64-bit Windows' export keeps a key of its 32-bit view, and which
// key of that view a path there stands for: the one mapping, both ways.
TEST(RegistryExportTest, MapsThe32BitViewToWow6432NodeAndBack) {
  struct Case {
    const char* what;
    std::u16string key;   // of the 32-bit view
    std::u16string path;  // where the export keeps it; empty: not moved
  } const kCases[] = {
      {"a key below SOFTWARE", kKesmar, kKesmar32},
      {"one segment below it", u"SOFTWARE\\Dorvik",
       u"SOFTWARE\\WOW6432Node\\Dorvik"},
      {"SOFTWARE itself", u"SOFTWARE", u""},
      {"SOFTWARE with its backslash", u"SOFTWARE\\", u""},
      {"another root key", u"SYSTEM\\CurrentControlSet", u""},
      {"a longer first name", u"SOFTWAREX\\Dorvik", u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Narrow(Wow6432NodePath(c.key)), Narrow(c.path));
    if (!c.path.empty()) {
      EXPECT_EQ(Narrow(KeyOfWow6432Node(c.path)), Narrow(c.key));
    }
  }
  // Either name in any letter case of A to Z; what follows as it is.
  EXPECT_EQ(Narrow(Wow6432NodePath(u"software\\dorvik")),
            "SOFTWARE\\WOW6432Node\\dorvik");
  EXPECT_EQ(Narrow(KeyOfWow6432Node(u"software\\wow6432NODE\\Dorvik")),
            "SOFTWARE\\Dorvik");
  // Paths that do not lie below the key stand for no key of the view.
  for (const char16_t* path :
       {u"SOFTWARE\\WOW6432Node", u"SOFTWARE\\Wow6432Nodes\\Dorvik",
        u"SOFTWARE\\Classes\\Wow6432Node\\Dorvik", u"SOFTWARE\\Dorvik",
        u"SYSTEM\\WOW6432Node\\Dorvik"}) {
    EXPECT_EQ(Narrow(KeyOfWow6432Node(path)), "") << Narrow(path);
  }
}

// The lines as Wine's reg export spells them (tests/data/export_view.txt).
constexpr char16_t kCurrentVersion[] =
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]";
constexpr char16_t kDirOf32[] =
    u"\"ProgramFilesDir\"=\"C:\\\\Program Files (x86)\"";
constexpr char16_t kDirOf64[] = u"\"ProgramFilesDir\"=\"C:\\\\Program Files\"";
constexpr char16_t kDirX86[] =
    u"\"ProgramFilesDir (x86)\"=\"C:\\\\Program Files (x86)\"";

// "name"=hex(1):... of a text: REG_SZ written as bytes.
std::u16string HexText(std::u16string_view name, std::u16string_view text) {
  std::u16string line = u"\"" + std::u16string(name) + u"\"=hex(1):";
  const Bytes bytes = Units(std::u16string(text) + u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02x", i == 0 ? "" : ",", bytes[i]);
    line.append(hex, hex + std::strlen(hex));
  }
  return line;
}

struct ViewCase {
  const char* what;
  Bytes file;
  bool view32;  // looksLike32BitViewOf64BitWindows
};

const ViewCase kViewCases[] = {
    {"the 32-bit view alone, as the 32-bit reg.exe of 64-bit Windows writes",
     V5(Lines({u"[HKEY_LOCAL_MACHINE\\SOFTWARE]", kCurrentVersion, kDirOf32,
               kDirX86})),
     true},
    {"that key alone, exported from the 32-bit view",
     V5(Lines({kCurrentVersion, kDirX86, kDirOf32})), true},
    {"REGEDIT4",
     R4("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"
        "\"ProgramFilesDir\"=\"C:\\\\Program Files (x86)\"\n"
        "\"ProgramFilesDir (x86)\"=\"C:\\\\Program Files (x86)\"\n"),
     true},
    {"names and texts in other letter cases",
     V5(Lines({u"[HKEY_LOCAL_MACHINE\\software\\MICROSOFT\\windows\\"
               u"currentversion]",
               u"\"PROGRAMFILESDIR\"=\"c:\\\\program files (X86)\"",
               u"\"programfilesdir (x86)\"=\"C:\\\\Program Files (x86)\""})),
     true},
    {"the same texts as bytes, longer than the caller keeps",
     V5(Lines({kCurrentVersion,
               HexText(u"ProgramFilesDir", u"C:\\Program Files (x86)"),
               HexText(u"ProgramFilesDir (x86)", u"C:\\Program Files (x86)")})),
     true},
    {"the values in two sections of the key",
     V5(Lines({kCurrentVersion, kDirOf32,
               u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
               u"CurrentVersion\\Explorer]",
               kCurrentVersion, kDirX86})),
     true},
    {"the 64-bit view: ProgramFilesDir is the other folder",
     V5(Lines({kCurrentVersion, kDirOf64, kDirX86})), false},
    {"32-bit Windows: no ProgramFilesDir (x86)",
     V5(Lines({u"[HKEY_LOCAL_MACHINE\\SOFTWARE]", kCurrentVersion, kDirOf64})),
     false},
    {"ProgramFilesDir (x86) alone", V5(Lines({kCurrentVersion, kDirX86})),
     false},
    {"both views: the file has the WOW6432Node key too",
     V5(Lines({kCurrentVersion, kDirOf32, kDirX86, kWowKey})), false},
    {"the 32-bit view's key under WOW6432Node, which the file then deletes",
     V5(Lines({u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\"
               u"Windows\\CurrentVersion]",
               kDirOf32, kDirX86, kWowDeleted})),
     false},
    {"the last setting counts: set again to the 64-bit view's",
     V5(Lines({kCurrentVersion, kDirOf32, kDirX86, kDirOf64})), false},
    {"the last setting counts: set again to the 32-bit view's",
     V5(Lines({kCurrentVersion, kDirOf64, kDirX86, kDirOf32})), true},
    {"a value deleted",
     V5(Lines(
         {kCurrentVersion, kDirOf32, kDirX86, u"\"ProgramFilesDir (x86)\"=-"})),
     false},
    {"the key deleted",
     V5(Lines({kCurrentVersion, kDirOf32, kDirX86,
               u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
               u"CurrentVersion]"})),
     false},
    {"a key above it deleted, and the key made again without the values",
     V5(Lines({kCurrentVersion, kDirOf32, kDirX86,
               u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\microsoft]", kCurrentVersion,
               u"\"Other\"=\"x\""})),
     false},
    {"deleted, then made again with the values",
     V5(Lines({kCurrentVersion, kDirOf64, kDirX86,
               u"[-HKEY_LOCAL_MACHINE\\SOFTWARE]", kCurrentVersion, kDirOf32,
               kDirX86})),
     true},
    {"keys below or beside it deleted: the values stay",
     V5(Lines({kCurrentVersion, kDirOf32, kDirX86,
               u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
               u"CurrentVersion\\Explorer]",
               u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
               u"CurrentVersions]",
               u"[-HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\"
               u"CurrentVersion]"})),
     true},
    {"in a key below it, beside it or in another root",
     V5(Lines({u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
               u"CurrentVersion\\Explorer]",
               kDirOf32, kDirX86,
               u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
               u"CurrentVersions]",
               kDirOf32, kDirX86,
               u"[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\"
               u"CurrentVersion]",
               kDirOf32, kDirX86})),
     false},
    {"the 32-bit view's value in the next section, of another key",
     V5(Lines({kCurrentVersion, kDirOf64, kDirX86, kSection, kDirOf32})),
     false},
    {"one text as REG_EXPAND_SZ",
     V5(Lines({kCurrentVersion, kDirX86,
               u"\"ProgramFilesDir\"=hex(2):43,00,3a,00,5c,00,00,00",
               u"\"ProgramFilesDir (x86)\"=\"C:\\\\\""})),
     false},
    {"empty texts",
     V5(Lines({kCurrentVersion, u"\"ProgramFilesDir\"=\"\"",
               u"\"ProgramFilesDir (x86)\"=\"\""})),
     false},
    {"texts too long to be folders: nothing is kept of them",
     V5(Lines({kCurrentVersion,
               u"\"ProgramFilesDir\"=\"" + std::u16string(600, u'x') + u"\"",
               u"\"ProgramFilesDir (x86)\"=\"" + std::u16string(600, u'x') +
                   u"\""})),
     false},
};

// Noticed whatever the reader is asked for, and taking nothing of what it
// keeps: the values read of the key are only those asked for.
TEST(RegistryExportTest, TellsThe32BitViewOfA64BitWindows) {
  const std::u16string key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  struct Reading {
    const char* what;
    std::vector<std::u16string> keys, values;
    std::size_t bytes;
  } const kReadings[] = {
      {"the usual keys", kWanted, {}, static_cast<std::size_t>(-1)},
      {"no key", {}, {}, static_cast<std::size_t>(-1)},
      {"the key itself, another value, 3 bytes", {key}, {u"Other"}, 3},
  };
  for (const ViewCase& c : kViewCases) {
    SCOPED_TRACE(c.what);
    for (const Reading& r : kReadings) {
      SCOPED_TRACE(r.what);
      RegistryExportReader reader(r.keys, r.values, r.bytes);
      ASSERT_TRUE(reader.Feed(c.file.data(), c.file.size()));
      ASSERT_TRUE(reader.Finish()) << reader.errorMessage();
      EXPECT_EQ(reader.contents().looksLike32BitViewOf64BitWindows, c.view32);
      const ExportKey* found = FindExportKey(reader.contents(), key);
      if (found == nullptr) continue;
      for (const ExportValue& v : found->values) {
        EXPECT_EQ(Narrow(FoldRegistryName(v.name)), "OTHER");
      }
    }
  }
}

// The exports Wine's reg.exe wrote, as recorded: of a 32-bit Windows, the
// 32-bit view alone of a 64-bit one, and both views. The CurrentVersion key
// alone, as an export of that key holds it, tells its view as well.
TEST(RegistryExportTest, TellsTheViewsOfWinesExportsAsRecorded) {
  const std::string keyLine =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]";
  std::map<std::string, std::pair<std::u16string, std::u16string>> exports;
  std::pair<std::u16string, std::u16string>* current = nullptr;
  bool inKey = false;
  for (const std::string& line : RecordedLines("export_view.txt")) {
    if (line.rfind("export ", 0) == 0) {
      current = &exports[line.substr(7)];
      continue;
    }
    ASSERT_NE(current, nullptr) << line;
    if (line[0] == '[') inKey = line == keyLine;
    const std::u16string wide(line.begin(), line.end());
    current->first += wide + u'\n';
    if (inKey) current->second += wide + u'\n';
  }
  struct Expected {
    const char* name;
    bool wow, view32, keyAloneView32;
  } const kExpected[] = {
      {"win32 reg32", false, false, false},
      {"win64 reg32", false, true, true},
      {"win64 reg64", true, false, false},
  };
  ASSERT_EQ(exports.size(), std::size(kExpected));
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.name);
    const auto it = exports.find(e.name);
    ASSERT_NE(it, exports.end()) << "not recorded";
    const std::pair<bool, std::u16string> readings[] = {
        {e.view32, it->second.first}, {e.keyAloneView32, it->second.second}};
    for (const auto& [view32, body] : readings) {
      ASSERT_FALSE(body.empty());
      const Bytes file = V5(body);
      RegistryExportReader reader(kWanted);
      ASSERT_TRUE(reader.Feed(file.data(), file.size()));
      ASSERT_TRUE(reader.Finish()) << reader.errorMessage();
      EXPECT_EQ(reader.contents().looksLike32BitViewOf64BitWindows, view32);
      if (&body == &it->second.first) {
        EXPECT_EQ(reader.contents().hasWow6432Node, e.wow);
        EXPECT_TRUE(reader.contents().hasSoftwareKey);
      }
    }
  }
}

// ---- Chunks ----------------------------------------------------------------

// The chunk boundary may fall anywhere: inside the byte-order mark, a UTF-16
// unit, a CR LF pair, a section line or a skipped one.
TEST(RegistryExportTest, PiecesOfEverySizeReadAsTheWholeFile) {
  std::vector<std::pair<const char*, const Bytes*>> files;
  for (const Case& c : kReadCases) files.emplace_back(c.what, &c.file);
  for (const ErrorCase& c : kErrorCases) files.emplace_back(c.what, &c.file);
  std::vector<Bytes> wowFiles;
  for (const WowCase& c : kWowCases) wowFiles.push_back(V5(c.body));
  for (std::size_t i = 0; i < wowFiles.size(); ++i) {
    files.emplace_back(kWowCases[i].what, &wowFiles[i]);
  }
  for (const ViewCase& c : kViewCases) files.emplace_back(c.what, &c.file);
  for (const auto& [what, file] : files) {
    SCOPED_TRACE(what);
    const Outcome whole = Read(*file);
    for (std::size_t size = 1; size <= file->size(); ++size) {
      const Outcome pieces = Read(*file, size);
      ASSERT_EQ(pieces.ok, whole.ok) << "pieces of " << size;
      ASSERT_EQ(pieces.line, whole.line) << "pieces of " << size;
      ASSERT_EQ(pieces.message, whole.message) << "pieces of " << size;
      ASSERT_EQ(pieces.contents, whole.contents) << "pieces of " << size;
    }
  }
}

// Wanted keys inside one another, or sharing the first units of a name.
TEST(RegistryExportTest, ReadsWantedKeysThatNestOrShareAPrefix) {
  const std::vector<std::u16string> wanted = {u"SOFTWARE\\Dorvik",
                                              u"SOFTWARE\\Dorvik\\Kesmar 21",
                                              u"SOFTWARE\\Dorvik\\Kesmar 2",
                                              u"SOFTWARE\\Dorvik\\Kesmar 210",
                                              u"SOFTWARE\\DV",
                                              u""};
  struct NestCase {
    const char* what;
    std::u16string body;
    const char* shown;
  } const kCases[] = {
      {"a key below all but one",
       u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\dorvik\\Kesmar 21\\x]\n",
       " = []\nSOFTWARE\\DORVIK = [SOFTWARE\\dorvik]\n"
       "SOFTWARE\\DORVIK\\KESMAR 21 = [SOFTWARE\\dorvik\\Kesmar 21]\n"},
      {"the shortest and the longest",
       u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 2]\n\"v\"=dword:1\n"
       u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 210]\n",
       " = []\nSOFTWARE\\DORVIK = [SOFTWARE\\Dorvik]\n"
       "SOFTWARE\\DORVIK\\KESMAR 2 = [SOFTWARE\\Dorvik\\Kesmar 2]\n"
       "  \"v\" type 4: 01 00 00 00\n"
       "SOFTWARE\\DORVIK\\KESMAR 210 = [SOFTWARE\\Dorvik\\Kesmar 210]\n"},
      {"none but the root", u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvi]\n",
       " = []\n"},
      // SOFTWARE\D (of Dorvik and DV) is next to SOFTWARE\WOW6432Node.
      {"no wrong turn to a neighbour",
       u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\DWOW6432Node]\n", " = []\n"},
      {"not even the root", u"[HKEY_LOCAL_MACHINE]\n\"r\"=\"x\"\n",
       " = []\n  \"r\" type 1: 78 00 00 00\n"},
  };
  for (const NestCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = Read(V5(c.body), 0, wanted);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.contents, c.shown);
  }
}

// Whether the file is an export of all of HKLM\SOFTWARE or more, which is
// what tells a 32-bit machine's export (it has no WOW6432Node key) from a
// part of a 64-bit machine's.
TEST(RegistryExportTest, TellsAnExportOfAllOfSoftware) {
  struct SoftwareCase {
    const char16_t* body;
    bool whole;
  } const kCases[] = {
      {u"[HKEY_LOCAL_MACHINE\\SOFTWARE]\n", true},
      {u"[HKEY_LOCAL_MACHINE\\software\\]\n", true},
      {u"[HKEY_LOCAL_MACHINE]\n", true},
      {u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n", false},
      {u"[HKEY_LOCAL_MACHINE\\SOFTWAREX]\n", false},
      {u"[-HKEY_LOCAL_MACHINE\\SOFTWARE]\n", false},
      {u"[HKEY_CURRENT_USER\\SOFTWARE]\n", false},
  };
  for (const SoftwareCase& c : kCases) {
    SCOPED_TRACE(Narrow(c.body));
    EXPECT_EQ(ReadV5(c.body).hasSoftwareKey, c.whole);
  }
}

// A key that the file says nothing of is not known to be absent: only a
// section or deletion of it or of a key above it covers it, and of the
// 32-bit view below WOW6432Node only one at or below that key.
TEST(RegistryExportTest, TellsWhichWantedKeysTheFileCovers) {
  struct CoverCase {
    const char16_t* body;
    std::vector<const char16_t*> covered;  // of kWanted
  } const kCases[] = {
      {u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik]\n", {kKesmar}},
      {u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\dorvik\\KESMAR 21]\n", {kKesmar}},
      {u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21\\Sub]\n", {}},
      {u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane]\n", {kLumbrel}},
      {u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik Old]\n", {}},
      // The 32-bit reg.exe's SOFTWARE: nothing of the view below WOW6432Node.
      {u"[HKEY_LOCAL_MACHINE\\SOFTWARE]\n", {kKesmar, kLumbrel}},
      {u"[HKEY_LOCAL_MACHINE]\n", {kKesmar, kLumbrel}},
      {u"[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
       u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node]\n",
       {kKesmar, kKesmar32, kLumbrel}},
      {u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Dorvik]\n", {kKesmar32}},
      // A deletion says that the key is not there.
      {u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik]\n", {kKesmar}},
      {u"[-HKEY_LOCAL_MACHINE\\SOFTWARE]\n", {kKesmar, kLumbrel}},
      {u"[HKEY_CURRENT_USER\\SOFTWARE]\n", {}},
  };
  for (const CoverCase& c : kCases) {
    SCOPED_TRACE(Narrow(c.body));
    std::set<std::u16string> expected;
    for (const char16_t* key : c.covered) {
      expected.insert(FoldRegistryName(key));
    }
    EXPECT_EQ(ReadV5(c.body).covered, expected);
  }
}

// A reader of every key keeps the keys of HKEY_LOCAL_MACHINE as they come,
// a value's deletion as a value, and no more keys and values than it was
// told; it says where the file has other roots or deletes a key.
TEST(RegistryExportTest, AReaderOfEveryKeyKeepsWhatMustAndMustNotBeThere) {
  const Bytes file =
      V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"One\"=\"1\"\n\"Gone\"=-\n\n"
         u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B]\n@=dword:00000002\n\n"
         u"[HKEY_CURRENT_USER\\Other]\n\"X\"=\"y\"\n");
  RegistryExportReader reader(RegistryExportReader::EveryKey{4, 261});
  ASSERT_TRUE(reader.Feed(file.data(), file.size()));
  ASSERT_TRUE(reader.Finish()) << reader.errorMessage();
  const ExportContents& contents = reader.contents();
  ASSERT_EQ(contents.keys.size(), 2u);
  const ExportKey* a = FindExportKey(contents, u"software\\a");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->values.size(), 2u);
  EXPECT_EQ(a->values[0].name, u"One");
  EXPECT_FALSE(a->values[0].deleted);
  EXPECT_EQ(a->values[1].name, u"Gone");
  EXPECT_TRUE(a->values[1].deleted);
  EXPECT_NE(FindExportKey(contents, u"SOFTWARE\\A\\B"), nullptr);
  EXPECT_TRUE(contents.hasOtherRoots);
  EXPECT_FALSE(contents.hasKeyDeletions);

  for (const char16_t* body :
       {u"[HKEY_LOCAL_MACHINE\\A]\n[HKEY_LOCAL_MACHINE\\B]\n"
        u"[HKEY_LOCAL_MACHINE\\C]\n",
        u"[HKEY_LOCAL_MACHINE\\A]\n\"1\"=\"\"\n\"2\"=-\n\"3\"=\"\"\n"}) {
    SCOPED_TRACE(Narrow(body));
    RegistryExportReader small(RegistryExportReader::EveryKey{2, 261});
    const Bytes more = V5(body);
    EXPECT_FALSE(small.Feed(more.data(), more.size()) && small.Finish());
    EXPECT_NE(small.errorMessage().find("more than 2"), std::string::npos);
  }
}

// ---- Bounds ----------------------------------------------------------------

// Whatever the file, the reader keeps the wanted values only, a bounded part
// of each, and a bounded part of each line.
TEST(RegistryExportTest, KeepsWhatItIsAskedForAndNoMore) {
  const std::u16string longText(70000, u'x');
  struct BoundCase {
    const char* what;
    std::u16string line;  // in the wanted key's section
    std::size_t kept;     // bytes of "Version" kept; 0: not kept at all
    std::uint64_t size;   // its size
  } const kCases[] = {
      {"a text", u"\"Version\"=\"abcdef\"", 4, 14},
      {"hex bytes", u"\"Version\"=hex:01,02,03,04,05,06,07,08", 4, 8},
      {"hex over a continuation", u"\"Version\"=hex:01,02,03,\\\n  04,05,06", 4,
       6},
      {"a dword", u"\"Version\"=dword:00000010", 4, 4},
      {"a value not asked for", u"\"Other\"=\"abcdef\"", 0, 0},
      // The line is read as far as the limit, the rest dropped; the text
      // then has its zero as every text has.
      {"a text past the line limit", u"\"Version\"=\"" + longText + u"\"", 4,
       2 * (RegistryExportReader::kMaxLineUnits - 11) + 2},
  };
  for (const BoundCase& c : kCases) {
    SCOPED_TRACE(c.what);
    RegistryExportReader reader(kWanted, {u"VERSION"}, 4);
    const Bytes file = V5(std::u16string(kSection) + c.line + u"\n");
    reader.Feed(file.data(), file.size());
    ASSERT_TRUE(reader.Finish()) << reader.errorMessage();
    const ExportKey* key =
        FindExportKey(reader.contents(), u"SOFTWARE\\Dorvik\\Kesmar 21");
    ASSERT_NE(key, nullptr);
    const ExportValue* value = FindExportValue(*key, u"Version");
    EXPECT_EQ(key->values.size(), c.kept == 0 ? 0u : 1u);
    if (c.kept == 0) continue;
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->data.size(), c.kept);
    EXPECT_EQ(value->size, c.size);
  }
}

TEST(RegistryExportTest, AKeyLineLongerThanAnyKeyPathIsAFault) {
  for (const char16_t* root : {u"HKEY_LOCAL_MACHINE", u"HKEY_CURRENT_USER"}) {
    SCOPED_TRACE(Narrow(root));
    const std::u16string path(RegistryExportReader::kMaxLineUnits, u'k');
    const Bytes file =
        V5(u"[" + std::u16string(root) + u"\\" + path + u"]\n\"a\"=\"b\"\n");
    RegistryExportReader reader(kWanted);
    reader.Feed(file.data(), file.size());
    EXPECT_FALSE(reader.Finish());
    EXPECT_EQ(reader.errorLine(), 3u);
    EXPECT_NE(reader.errorMessage().find("no key path is so long"),
              std::string::npos);
  }
}

// A key path that the registry could not hold is a fault of the file,
// whichever reader reads it and whatever its root: a raw NUL in a name (an
// import would cut the name there), more than 512 levels, a name of more
// than 255 units. One of 32,740 levels fits a line and is refused.
TEST(RegistryExportTest, KeyPathsThatTheRegistryCannotHoldAreFaults) {
  auto levels = [](std::size_t n, std::size_t units) {
    std::u16string path = u"SOFTWARE";
    for (std::size_t i = 1; i < n; ++i)
      path += u"\\" + std::u16string(units, u'a');
    return path;
  };
  struct Case {
    const char* what;
    std::u16string path;
    std::string message;  // empty: it reads
  } const kCases[] = {
      {"a NUL in a name", std::u16string(u"SOFTWARE\\a\0b", 12),
       "a raw NUL in a key's name"},
      {"512 levels", levels(512, 1), ""},
      {"513 levels", levels(513, 1), "more than 512 levels deep"},
      {"32,740 levels", levels(32740, 1), "more than 512 levels deep"},
      {"a name of 255 units", levels(2, 255), ""},
      {"a name of 256 units", levels(2, 256), "more than 255 units"},
  };
  for (const Case& c : kCases) {
    for (const char16_t* root : {u"HKEY_LOCAL_MACHINE", u"HKEY_CURRENT_USER"}) {
      for (const bool every : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + " in " + Narrow(root) +
                     (every ? ", every key" : ""));
        RegistryExportReader reader =
            every ? RegistryExportReader(RegistryExportReader::EveryKey{4, 261})
                  : RegistryExportReader(kWanted);
        const Bytes file = V5(u"[" + std::u16string(root) + u"\\" + c.path +
                              u"]\n\"a\"=\"b\"\n");
        reader.Feed(file.data(), file.size());
        EXPECT_EQ(reader.Finish(), c.message.empty()) << reader.errorMessage();
        EXPECT_NE(reader.errorMessage().find(c.message), std::string::npos)
            << reader.errorMessage();
        if (!c.message.empty()) {
          EXPECT_EQ(reader.errorLine(), 3u);
        }
      }
    }
  }
}

// A reader of every key keeps a path in its own units, however deep it is
// (each prefix of every path kept whole took 2.1 GB for one key of 32,740
// levels): 26 keys of 512 levels of 100 units each, 2.7 MB of file, take a
// few MB of memory, not the 680 MB that every prefix would.
TEST(RegistryExportTest, AReaderOfEveryKeyTakesMemoryLinearInThePaths) {
  std::u16string body;
  for (int key = 0; key < 26; ++key) {
    std::u16string path = u"SOFTWARE";
    for (int level = 1; level < 512; ++level) {
      path +=
          u"\\" + std::u16string(99, u'a') + static_cast<char16_t>(u'a' + key);
    }
    body += u"[HKEY_LOCAL_MACHINE\\" + path + u"]\n\"a\"=\"b\"\n\n";
  }
  const Bytes file = V5(body);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  {
    RegistryExportReader reader(RegistryExportReader::EveryKey{256, 261});
    reader.Feed(file.data(), file.size());
    ASSERT_TRUE(reader.Finish()) << reader.errorMessage();
    EXPECT_EQ(reader.contents().keys.size(), 26u);
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KB";
}

// The reader folds names as the registry does, held to what Wine's registry
// was recorded to take for an ASCII letter (tests/data/registry_fold.txt):
// every unit, for key and value names alike.
TEST(RegistryExportTest, FoldsNamesAsTheRegistryWasRecordedToFoldThem) {
  std::vector<std::string> lines = RecordedLines("registry_fold.txt");
  const bool done = TakeDone(&lines);
  std::map<char16_t, char16_t> recorded;  // unit -> the letter it was taken for
  for (const std::string& line : lines) {
    unsigned unit = 0;
    char kind[8] = {}, letter = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%7s U+%4X %c", kind, &unit, &letter),
              3)
        << line;
    recorded[static_cast<char16_t>(unit)] = static_cast<char16_t>(letter);
  }
  ASSERT_TRUE(done) << "the recording is cut short";
  for (unsigned u = 1; u <= 0xFFFF; ++u) {
    const char16_t c = static_cast<char16_t>(u);
    if ((c >= u'A' && c <= u'Z') || c == u'\\' || (u >= 0xD800 && u < 0xE000)) {
      continue;
    }
    const std::u16string folded = FoldRegistryName(std::u16string(1, c));
    const auto it = recorded.find(c);
    const char16_t expected = it != recorded.end() ? it->second : c;
    ASSERT_EQ(folded, std::u16string(1, expected)) << "U+" << std::hex << u;
  }
  // The snapshot and the wanted keys compare through the same fold.
  EXPECT_NE(FoldRegistryName(u"Dorv\u0131k"), FoldRegistryName(u"Dorvik"));
  EXPECT_NE(FoldRegistryName(u"Ver\u017Fion"), FoldRegistryName(u"Version"));
}

// ---- Lookups ---------------------------------------------------------------

TEST(RegistryExportTest, FindsKeysAndValuesInAnyLetterCase) {
  const Bytes file =
      V5(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
         u"@=\"default\"\n"
         u"\"Install Version\"=\"21.0\"\n");
  RegistryExportReader reader({u"software\\dorvik\\KESMAR 21", kLumbrel});
  ASSERT_TRUE(reader.Feed(file.data(), file.size()));
  ASSERT_TRUE(reader.Finish());
  const ExportContents& contents = reader.contents();
  EXPECT_EQ(FindExportKey(contents, kLumbrel), nullptr);
  const ExportKey* key =
      FindExportKey(contents, u"Software\\Dorvik\\kesmar 21");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->path, kKesmar);
  const ExportValue* version = FindExportValue(*key, u"INSTALL VERSION");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->name, u"Install Version");
  const ExportValue* byDefault = FindExportValue(*key, u"");
  ASSERT_NE(byDefault, nullptr);
  EXPECT_EQ(byDefault->data, Units(std::u16string(u"default") + u'\0'));
  EXPECT_EQ(FindExportValue(*key, u"Install"), nullptr);
  EXPECT_EQ(FoldRegistryName(u"az\u0131\u017f\u00e9\u212A"),
            u"AZ\u0131\u017f\u00e9\u212A");
}

}  // namespace
