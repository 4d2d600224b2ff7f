// Text helpers shared by the two halves of the export reader: the letter
// case folding of registry names, blanks and the Windows-1252 code page.
#ifndef PATCHLAUNCHER_REGEXPORT_TEXT_H_
#define PATCHLAUNCHER_REGEXPORT_TEXT_H_

#include <cstddef>
#include <string_view>

namespace export_text {

// a to z as A to Z. The registry takes no other unit for an ASCII letter,
// not U+0131 (dotless i) or U+017F (long s) either, whose simple uppercase
// is I and S (recorded under Wine: tests/data/registry_fold.txt).
inline char16_t Fold(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  return c;
}

inline bool EqualFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

inline std::size_t SkipBlanks(std::u16string_view s, std::size_t at) {
  while (at < s.size() && IsBlank(s[at])) ++at;
  return at;
}

// Windows-1252 as Windows converts it: the five bytes that it leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the
// same number.
struct Windows1252 {
  char16_t unit[256];
};

constexpr Windows1252 MakeWindows1252() {
  constexpr char16_t kFrom80[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  Windows1252 table{};
  for (int b = 0; b < 256; ++b) {
    table.unit[b] =
        (b >= 0x80 && b < 0xA0) ? kFrom80[b - 0x80] : static_cast<char16_t>(b);
  }
  return table;
}

inline constexpr Windows1252 kWindows1252 = MakeWindows1252();

}  // namespace export_text

#endif  // PATCHLAUNCHER_REGEXPORT_TEXT_H_
