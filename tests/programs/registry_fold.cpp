// Records which units the registry takes for an ASCII letter in key and
// value names: registry_fold.exe makes HKCU\Software\PatchLauncherFold with
// a key and a value named after each letter A to Z, then opens and queries
// every other unit of the Basic Multilingual Plane by name (the small ASCII
// letters among them, which show that the search finds). Each hit prints
// "key U+XXXX L" or "value U+XXXX L", L the letter it found; then "done".

#include <windows.h>

#include <cstdio>

namespace {

const wchar_t kBase[] = L"Software\\PatchLauncherFold";

bool IsAsciiCapital(wchar_t c) { return c >= L'A' && c <= L'Z'; }

}  // namespace

int wmain() {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kBase);
  HKEY base = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kBase, 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &base, nullptr) != 0) {
    return 2;
  }
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    const wchar_t name[2] = {letter, 0};
    HKEY key = nullptr;
    ::RegCreateKeyExW(base, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr);
    ::RegSetValueExW(key, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                     sizeof name);
    ::RegCloseKey(key);
    ::RegSetValueExW(base, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                     sizeof name);
  }
  for (unsigned u = 1; u <= 0xFFFF; ++u) {
    const wchar_t c = static_cast<wchar_t>(u);
    if (IsAsciiCapital(c) || c == L'\\' || (u >= 0xD800 && u < 0xE000)) {
      continue;
    }
    const wchar_t name[2] = {c, 0};
    wchar_t found[8] = {};
    DWORD size = sizeof found;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(base, name, 0, KEY_QUERY_VALUE, &key) == 0) {
      ::RegQueryValueExW(key, L"", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(found), &size);
      ::RegCloseKey(key);
      std::printf("key U+%04X %c\n", u, static_cast<char>(found[0]));
    }
    size = sizeof found;
    if (::RegQueryValueExW(base, name, nullptr, nullptr,
                           reinterpret_cast<BYTE*>(found), &size) == 0) {
      std::printf("value U+%04X %c\n", u, static_cast<char>(found[0]));
    }
  }
  ::RegCloseKey(base);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kBase);
  std::printf("done\n");
  return 0;
}
