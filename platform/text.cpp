// Zero-ended UTF-16 text helpers shared by the logic and both platform sides.

#include "platform/text.h"

#include <algorithm>

namespace text {

std::size_t Length(const char16_t* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

bool Copy(char16_t* dst, std::size_t capacity, const char16_t* src) {
  if (capacity == 0) return false;
  dst[0] = 0;
  return Append(dst, capacity, src);
}

bool Append(char16_t* dst, std::size_t capacity, const char16_t* src) {
  std::size_t at = 0;
  while (at < capacity && dst[at] != 0) ++at;
  if (at == capacity) return false;  // dst was not zero-ended within capacity
  for (; *src != 0; ++src, ++at) {
    if (at + 1 == capacity) {
      dst[at] = 0;
      return false;
    }
    dst[at] = *src;
  }
  dst[at] = 0;
  return true;
}

bool Equal(const char16_t* a, const char16_t* b) {
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

bool EqualIgnoringAsciiCase(const char16_t* a, const char16_t* b) {
  for (; *a != 0 && LowerAscii(*a) == LowerAscii(*b); ++a, ++b) {
  }
  return LowerAscii(*a) == LowerAscii(*b);
}

bool StartsWithIgnoringAsciiCase(const char16_t* s, const char16_t* prefix) {
  for (; *prefix != 0; ++s, ++prefix) {
    if (LowerAscii(*s) != LowerAscii(*prefix)) return false;
  }
  return true;
}

bool EndsWithIgnoringAsciiCase(const char16_t* s, const char16_t* suffix) {
  const std::size_t n = Length(s);
  const std::size_t m = Length(suffix);
  return n >= m && EqualIgnoringAsciiCase(s + (n - m), suffix);
}

std::u16string LowerAscii(const std::u16string& s) {
  std::u16string lowered(s);
  for (char16_t& c : lowered) c = LowerAscii(c);
  return lowered;
}

std::uint32_t CopyAsModulePath(const std::u16string& path, char16_t* buffer,
                               std::uint32_t size) {
  const std::size_t n = std::min<std::size_t>(path.size(), size);
  std::copy(path.begin(), path.begin() + n, buffer);
  if (n < size) buffer[n] = 0;
  return static_cast<std::uint32_t>(n);
}

}  // namespace text
