// The preview's small helpers for the words it prints: numbers and ASCII
// text as the UTF-16 text of its output, and the units it must not print
// as they are.
#ifndef PATCHLAUNCHER_PREVIEW_WORDS_H_
#define PATCHLAUNCHER_PREVIEW_WORDS_H_

#include <cstdio>
#include <string>

// ASCII text (codes, messages in English) as UTF-16.
inline std::u16string Widened(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Halves of UTF-16 surrogate pairs, and the units that drive a terminal:
// C0 and C1 controls and DEL.
inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }
inline bool IsControl(char16_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// The code point at s[i]: a whole surrogate pair as one, and *units how
// many units it takes (1 or 2); half of a pair alone as its unit.
inline char32_t CodePointAt(const std::u16string& s, std::size_t i,
                            std::size_t* units) {
  const bool pair =
      IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1]);
  *units = pair ? 2 : 1;
  return pair ? 0x10000 + ((char32_t(s[i]) - 0xD800) << 10) +
                    (char32_t(s[i + 1]) - 0xDC00)
              : char32_t(s[i]);
}

// Text from the registry, the file system or the command line as the
// table and the messages show it: C0 and C1 control characters and DEL as
// \xNN, so that no data moves the cursor, clears the screen or forges a
// line. (\n would read as part of a path.)
inline std::u16string Shown(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (IsControl(c)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
      out += Widened(escape);
    } else {
      out += c;
    }
  }
  return out;
}

inline std::u16string Decimal(long long n) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", n);
  return Widened(digits);
}

#endif  // PATCHLAUNCHER_PREVIEW_WORDS_H_
