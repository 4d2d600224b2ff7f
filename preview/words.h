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

inline std::u16string Decimal(long long n) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", n);
  return Widened(digits);
}

#endif  // PATCHLAUNCHER_PREVIEW_WORDS_H_
