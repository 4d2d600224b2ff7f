// Records what RegQueryValueExW answers, call by call, for values of the
// sizes that matter to a reader that asks for a value's size first: none,
// 260 and 261 bytes, and the 336 and 440 bytes of one pending rename of a
// servicing path; and for a text of an odd count of bytes without its zero
// unit ("a", "b", "c" and the low byte of "d"), which a program may store.
// value_query.exe writes each under HKCU\Software\PatchLauncherQuery, then asks
// it with no buffer, with a buffer of 260 and 261 bytes, of one byte less than
// its size and of its size, and prints one line per call:
//   NAME BUFFER status=S count=C type=T touched=N
// BUFFER is "none" or the bytes offered; touched counts the bytes of the
// buffer that the call changed. Then "done".

#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

const wchar_t kBase[] = L"Software\\PatchLauncherQuery";

struct Sample {
  const wchar_t* name;
  DWORD type;
  DWORD size;
  bool ended = true;  // a text ends in its zero unit (two for REG_MULTI_SZ)
};
const Sample kSamples[] = {
    {L"empty", REG_BINARY, 0},
    {L"binary260", REG_BINARY, 260},
    {L"binary261", REG_BINARY, 261},
    {L"multi336", REG_MULTI_SZ, 336},
    {L"multi440", REG_MULTI_SZ, 440},
    {L"text440", REG_SZ, 440},
    {L"odd7", REG_SZ, 7, false},
    {L"odd7expand", REG_EXPAND_SZ, 7, false},
    {L"odd7multi", REG_MULTI_SZ, 7, false},
};

// Data of the size: units 'a' onwards, a zero unit at each end of a text
// that is ended. Two bytes more than the size, not zero, follow it: the
// setting of a text reads the unit after it to tell whether the caller left
// out its zero unit.
std::vector<BYTE> DataOf(const Sample& s) {
  std::vector<BYTE> data(s.size + 2, 0xCC);
  for (DWORD i = 0; i < s.size; ++i)
    data[i] = (i % 2 == 0) ? 'a' + i / 2 % 26 : 0;
  if (s.type != REG_BINARY && s.ended) {
    for (DWORD i = s.size - (s.type == REG_MULTI_SZ ? 4 : 2); i < s.size; ++i)
      data[i] = 0;
  }
  return data;
}

void Ask(HKEY key, const Sample& s, bool buffer, DWORD offered) {
  std::vector<BYTE> data(offered + 1, 0xCC);
  DWORD type = 0xFFFF;
  DWORD count = offered;
  const LONG status = ::RegQueryValueExW(
      key, s.name, nullptr, &type, buffer ? data.data() : nullptr, &count);
  int touched = 0;
  for (BYTE b : data) touched += b != 0xCC;
  if (buffer) {
    std::printf("%ls %lu status=%ld count=%lu type=%lu touched=%d\n", s.name,
                offered, status, count, type, touched);
  } else {
    std::printf("%ls none status=%ld count=%lu type=%lu\n", s.name, status,
                count, type);
  }
}

}  // namespace

int wmain() {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kBase, 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != 0) {
    return 2;
  }
  for (const Sample& s : kSamples) {
    const std::vector<BYTE> data = DataOf(s);
    ::RegSetValueExW(key, s.name, 0, s.type, data.data(), s.size);
  }
  for (const Sample& s : kSamples) {
    Ask(key, s, false, 0);
    Ask(key, s, false, 7);
    for (DWORD offered : {DWORD(260), DWORD(261)}) Ask(key, s, true, offered);
    if (s.size > 0) Ask(key, s, true, s.size - 1);
    Ask(key, s, true, s.size);
  }
  ::RegCloseKey(key);
  ::RegDeleteKeyW(HKEY_CURRENT_USER, kBase);
  std::printf("done\n");
  return 0;
}
