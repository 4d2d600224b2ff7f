// The preview's small helpers for the words it prints: numbers and ASCII
// text as the UTF-16 text of its output.
#ifndef PATCHLAUNCHER_PREVIEW_WORDS_H_
#define PATCHLAUNCHER_PREVIEW_WORDS_H_

#include <cstdio>
#include <string>

// ASCII text (codes, messages in English) as UTF-16.
inline std::u16string Widened(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

inline std::u16string Decimal(long long n) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", n);
  return Widened(digits);
}

#endif  // PATCHLAUNCHER_PREVIEW_WORDS_H_
