// Tests of the bounded UTF-16 text helpers.

#include "platform/text.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/host_test.h"

namespace {

TEST(TextTest, CopyAndAppendAreBoundedAndAlwaysZeroEnded) {
  struct Case {
    const char16_t* start;
    const char16_t* added;
    std::size_t capacity;
    bool fits;
    const char16_t* expected;
  } const kCases[] = {
      {u"", u"x64", 5, true, u"x64"},    {u"x64", u"\\", 5, true, u"x64\\"},
      {u"x64", u"\\", 4, false, u"x64"}, {u"ab", u"cdef", 5, false, u"abcd"},
      {u"", u"", 1, true, u""},          {u"", u"a", 1, false, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(std::u16string(c.start) + u" + " + c.added));
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    ASSERT_TRUE(text::Copy(buffer, 8, c.start));
    EXPECT_EQ(text::Append(buffer, c.capacity, c.added), c.fits);
    EXPECT_EQ(std::u16string(buffer), c.expected);
    EXPECT_EQ(buffer[c.capacity], u'#') << "wrote past the capacity";
  }
}

TEST(TextTest, ComparisonsTakeWholeTextsAndFoldOnlyAToZ) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;
    bool equalFolded;
  } const kCases[] = {
      {u"corefix.exe", u"corefix.exe", true, true},
      {u"COREFIX.EXE", u"corefix.exe", false, true},
      {u"corefix.exe", u"corefix.exe ", false, false},
      {u"corefix", u"corefix.exe", false, false},
      {u"", u"", true, true},
      {u"\u00C9", u"\u00E9", false, false},  // É is not folded
      {u"[", u"{", false, false},            // 0x5B and 0x7B differ by 0x20
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(std::u16string(c.a) + u" / " + c.b));
    EXPECT_EQ(text::Equal(c.a, c.b), c.equal);
    EXPECT_EQ(text::Equal(c.b, c.a), c.equal);
    EXPECT_EQ(text::EqualIgnoringAsciiCase(c.a, c.b), c.equalFolded);
    EXPECT_EQ(text::EqualIgnoringAsciiCase(c.b, c.a), c.equalFolded);
  }
  EXPECT_EQ(text::LowerAscii(std::u16string(u"AZaz@[\u00C9\u0130")),
            u"azaz@[\u00C9\u0130");
}

// The one reading of a value's data as text, for the launcher's reader, the
// preview's records and the export reader's view alike.
TEST(TextTest, RegistryDataReadsAsTheUnitsUpToTheFirstZeroUnit) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::u16string text;
    bool ended;
  } const kCases[] = {
      {"a text and its zero unit", {'2', 0, '1', 0, 0, 0}, u"21", true},
      {"a text without it", {'2', 0, '1', 0}, u"21", false},
      {"an odd last byte: a unit whose high byte is zero",
       {'2', 0, '1', 0, '.'},
       u"21.",
       false},
      {"an odd last byte of zero: the zero unit", {'2', 0, 0}, u"2", true},
      {"what follows the first zero unit is not read",
       {'a', 0, 0, 0, 'b', 0},
       u"a",
       true},
      {"a unit's high byte", {0x3A, 0x04}, u"\u043A", false},
      {"no data", {}, u"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    bool ended = !c.ended;
    EXPECT_EQ(
        Show(text::FromRegistryData(c.data.data(), c.data.size(), &ended)),
        Show(c.text));
    EXPECT_EQ(ended, c.ended);
  }
}

}  // namespace
