// Zero-ended UTF-16 text helpers shared by the logic and both platform sides.
// Every copy is bounded by the capacity of its buffer, zero included.
#ifndef PATCHLAUNCHER_PLATFORM_TEXT_H_
#define PATCHLAUNCHER_PLATFORM_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace text {

// The number of units before the first zero.
std::size_t Length(const char16_t* s);

// Copies src into dst of capacity units, always zero-ending dst. False when
// src had to be cut to fit (dst then holds the first capacity - 1 units).
bool Copy(char16_t* dst, std::size_t capacity, const char16_t* src);

// Appends src to the text in dst of capacity units, as Copy does.
bool Append(char16_t* dst, std::size_t capacity, const char16_t* src);

// Whole texts, unit by unit, exact and case-sensitive.
bool Equal(const char16_t* a, const char16_t* b);

// The unit with 0x41..0x5A (A to Z) raised to a to z; every other unchanged.
inline char16_t LowerAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
}

// Whole texts, equal after folding A to Z on both sides and nothing else.
bool EqualIgnoringAsciiCase(const char16_t* a, const char16_t* b);

// True when s begins with prefix, A to Z folded on both sides and nothing
// else.
bool StartsWithIgnoringAsciiCase(const char16_t* s, const char16_t* prefix);

// True when s ends in suffix, A to Z folded on both sides and nothing else.
bool EndsWithIgnoringAsciiCase(const char16_t* s, const char16_t* suffix);

// The text with A to Z folded to a to z and every other unit unchanged.
std::u16string LowerAscii(const std::u16string& s);

// The text of a registry value's data as a reader of the value sees it: the
// little-endian UTF-16 units up to the first zero unit, or all of them; an
// odd last byte is the low byte of a unit whose high byte is zero, since
// RegQueryValueExW puts a zero unit after a text whose last unit is not zero
// where the buffer has room (recorded under Wine,
// tests/data/value_query.txt), and a zeroed buffer holds one anyway. Gives
// add each unit in turn; true when a zero unit ended them.
template <typename Add>
bool ReadRegistryText(const std::uint8_t* data, std::size_t count, Add add) {
  for (std::size_t i = 0; i < count; i += 2) {
    const unsigned high = i + 1 < count ? data[i + 1] : 0;
    const char16_t c = static_cast<char16_t>(data[i] | high << 8);
    if (c == 0) return true;
    add(c);
  }
  return false;
}

// The same text whole; *ended, when given, says whether a zero unit ended
// it.
inline std::u16string FromRegistryData(const std::uint8_t* data,
                                       std::size_t count,
                                       bool* ended = nullptr) {
  std::u16string units;
  const bool zero =
      ReadRegistryText(data, count, [&units](char16_t c) { units += c; });
  if (ended != nullptr) *ended = zero;
  return units;
}

// Writes path into buffer (size units) as GetModuleFileNameW writes a
// module's path, for the doubles that stand in for it: whole, with its zero,
// when it fits; else cut to size units with no zero after them, as Wine and
// Windows XP do. The number of units written: size when cut.
std::uint32_t CopyAsModulePath(const std::u16string& path, char16_t* buffer,
                               std::uint32_t size);

}  // namespace text

#endif  // PATCHLAUNCHER_PLATFORM_TEXT_H_
