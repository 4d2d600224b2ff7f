// Shared by the fuzz targets: the check that stops a run when a property
// fails, ASCII letter case, and a reader that turns the fuzzer's bytes into
// numbers and texts.
#ifndef PATCHLAUNCHER_FUZZ_FUZZ_SUPPORT_H_
#define PATCHLAUNCHER_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Stops the run (libFuzzer then keeps the input) when a property fails;
// active in every build type, unlike assert.
#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::fuzz::Fail(#condition, __FILE__, __LINE__))

namespace fuzz {

// The one line that says which property broke: run_fuzz.cmake shows it, and
// the input, in place of libFuzzer's report of the trap that follows.
[[noreturn]] inline void Fail(const std::string& what, const char* file,
                              int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line,
               what.c_str());
  std::fflush(stderr);
  __builtin_trap();
}

// ASCII letters only, every other unit as it is. Names that Windows
// compares without regard to case are compared here folded to small
// letters; Upper makes a look-alike in capitals, or a short name, which
// Wine writes in capitals.
inline char16_t Lower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
}
inline char16_t Upper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
}
inline std::u16string Lower(std::u16string s) {
  for (char16_t& c : s) c = Lower(c);
  return s;
}
inline std::u16string Upper(std::u16string s) {
  for (char16_t& c : s) c = Upper(c);
  return s;
}

// The text before its first zero unit, as a zero-ended buffer shows it.
inline std::u16string UpToZero(const std::u16string& s) {
  return s.substr(0, s.find(u'\0'));
}

// Registry data as little-endian UTF-16 units up to the first zero unit; an
// odd last byte is a unit with a zero high byte.
inline std::u16string UnitsUpToZero(const std::vector<std::uint8_t>& data) {
  std::u16string text;
  for (std::size_t i = 0; i < data.size(); i += 2) {
    const unsigned hi = i + 1 < data.size() ? data[i + 1] : 0;
    const auto unit = static_cast<char16_t>(data[i] | hi << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// Reads the input front to back; once it is used up every read gives zero
// or nothing, so any input is a valid one.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size)
      : at_(data), end_(data + size) {}

  bool Empty() const { return at_ == end_; }

  std::uint8_t Byte() { return Empty() ? 0 : *at_++; }

  std::uint32_t Word32() {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= std::uint32_t{Byte()} << (8 * i);
    return word;
  }

  // A text up to the next 0x00 byte (dropped) or the end. Each other byte is
  // one unit, so seeds stay readable; 0x01 lo hi is the unit hi:lo, any one
  // (zero included).
  std::u16string Text() {
    std::u16string text;
    while (!Empty() && *at_ != 0) {
      const std::uint8_t b = *at_++;
      if (b == 1) {
        const std::uint8_t lo = Byte();
        text.push_back(static_cast<char16_t>(lo | Byte() << 8));
      } else {
        text.push_back(b);
      }
    }
    if (!Empty()) ++at_;
    return text;
  }

  std::vector<std::uint8_t> Rest() {
    std::vector<std::uint8_t> rest(at_, end_);
    at_ = end_;
    return rest;
  }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

}  // namespace fuzz

#endif  // PATCHLAUNCHER_FUZZ_FUZZ_SUPPORT_H_
