// Fuzzes ReadRegistryString over the simulated registry: any value type,
// data and size, either view, with and without a buffer, any result flag.
// The probe tests' tables hold the reader to chosen cases; this proves what
// they do not list: every type number, not only the five they name; data of
// any length that the 1024-byte input leaves, zero units anywhere, odd byte
// counts and both sides of the 260-byte limit; every flag, negative ones
// too; all 256 ways of combining the conditions of Setup; every unit of the
// buffer untouched on failure, where the tables look at the first; and,
// under ASan, no write past a buffer of exactly 260 units, whatever the
// data.
// Input: a flags byte (bits below), the result flag and the value type as
// 4 little-endian bytes each, then the value's data (the rest).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "probe/registry_reader.h"

namespace {

using platform::kMaxPath;

constexpr char16_t kKey[] = u"SOFTWARE\\Fuzz\\Record";
constexpr char16_t kKeyOtherCase[] = u"software\\FUZZ\\record";
constexpr char16_t kOtherKey[] = u"SOFTWARE\\Fuzz\\Other";
constexpr char16_t kValue[] = u"Install Version";
constexpr char16_t kValueOtherCase[] = u"INSTALL version";
constexpr char16_t kSentinel = 0xBEEF;
constexpr std::size_t kMaxBytes = 260;

// What the flags byte asks for, one bit each.
struct Setup {
  bool withBuffer;
  bool windows32;     // one registry: the view bits are ignored
  bool storeIn32;     // the value is set in the 32-bit view, else the 64-bit
  bool readIn32;      // the read asks for the 32-bit view, else the 64-bit
  bool keyMissing;    // the value is set under another key
  bool valueMissing;  // the key holds another value
  bool denied;        // the key cannot be opened
  bool otherCase;     // the read spells the names in another letter case
};

Setup SetupFrom(std::uint8_t bits) {
  auto bit = [bits](int n) { return (bits >> n & 1) != 0; };
  return {bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7)};
}

void Store(const Setup& s, std::uint32_t type,
           const std::vector<std::uint8_t>& data) {
  host::SetWindows64(!s.windows32);
  const host::View view = s.storeIn32 ? host::View::k32 : host::View::k64;
  host::SetRegistryValue(view, s.keyMissing ? kOtherKey : kKey,
                         s.valueMissing ? u"Other" : kValue, type, data);
  if (s.denied) host::DenyRegistryKey(view, kKey);
}

// -1 when the value cannot be read, else the flag's 0 or 1.
int Expected(const Setup& s, std::int32_t flag, std::size_t bytes) {
  const bool sameStore = s.windows32 || s.storeIn32 == s.readIn32;
  const bool readable =
      sameStore && !s.keyMissing && !s.valueMissing && !s.denied;
  if (!readable || bytes > kMaxBytes) return -1;
  return flag != 0 ? 1 : 0;
}

// Success writes the text and its zero; failure leaves every unit alone.
void CheckBuffer(const char16_t* buffer, int result,
                 const std::vector<std::uint8_t>& data) {
  if (result == -1) {
    for (std::size_t i = 0; i < kMaxPath; ++i) {
      FUZZ_CHECK(buffer[i] == kSentinel);
    }
    return;
  }
  const std::u16string want = fuzz::UnitsUpToZero(data);
  FUZZ_CHECK(want.size() <= kMaxBytes / 2);
  FUZZ_CHECK(std::u16string(buffer, want.size()) == want);
  FUZZ_CHECK(buffer[want.size()] == 0);
}

// One read of the key, as the read spelled it, in the asked view.
void CheckReads(const Setup& s, std::uint32_t access) {
  const std::vector<host::RegistryRead>& reads = host::RegistryReads();
  FUZZ_CHECK(reads.size() == 1);
  FUZZ_CHECK(reads[0].access == access);
  FUZZ_CHECK(reads[0].key == (s.otherCase ? kKeyOtherCase : kKey));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  host::Reset();
  fuzz::Reader input(data, size);
  const Setup s = SetupFrom(input.Byte());
  const auto flag = static_cast<std::int32_t>(input.Word32());
  const std::uint32_t type = input.Word32();
  const std::vector<std::uint8_t> value = input.Rest();
  Store(s, type, value);

  std::unique_ptr<char16_t[]> buffer(new char16_t[kMaxPath]);
  for (std::size_t i = 0; i < kMaxPath; ++i) buffer[i] = kSentinel;
  const std::uint32_t access = s.readIn32 ? kAccess32BitView : kAccess64BitView;
  const int result =
      ReadRegistryString(s.otherCase ? kKeyOtherCase : kKey,
                         s.otherCase ? kValueOtherCase : kValue,
                         s.withBuffer ? buffer.get() : nullptr, access, flag);

  FUZZ_CHECK(result == -1 || result == 0 || result == 1);
  FUZZ_CHECK(result == Expected(s, flag, value.size()));
  if (s.withBuffer) CheckBuffer(buffer.get(), result, value);
  CheckReads(s, access);
  // Freeing the run's records here keeps libFuzzer from taking them for a
  // leak and running the input again.
  host::Reset();
  return 0;
}
