// Windows implementation of the tools' operations: console and file output,
// full paths, file reading, the upper case of names, the machine's name,
// elevation and registry values, read only.

#include <algorithm>
#include <vector>

#include "platform/tools.h"
#include "platform/value_query.h"
#include "platform/windows/scoped.h"
#include "platform/windows/utf8.h"

namespace platform {
namespace {

// Older Windows take at most about 64 KB in one console write; pieces of
// 8,192 units stay well within that. A pair of surrogates is not split.
bool WriteToConsole(HANDLE out, const std::u16string& text) {
  constexpr std::size_t kPiece = 8192;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t n = std::min(kPiece, text.size() - at);
    const char16_t last = text[at + n - 1];
    if (n > 1 && at + n < text.size() && last >= 0xD800 && last < 0xDC00) --n;
    DWORD written = 0;
    if (!::WriteConsoleW(out, Wide(text.c_str() + at), DWORD(n), &written,
                         nullptr) ||
        written == 0) {
      return false;
    }
    at += written;
  }
  return true;
}

// A console gets the text as it is; anything else gets its UTF-8 bytes, so
// that a file or a pipe holds the same text whatever the code page.
bool Write(DWORD which, const std::u16string& text) {
  HANDLE out = ::GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (::GetConsoleMode(out, &mode)) return WriteToConsole(out, text);
  if (text.empty()) return true;
  const std::vector<char> utf8 = Utf8Of(text);
  const DWORD n = DWORD(utf8.size());
  if (n == 0) return false;
  // A pipe may take less than it is given.
  for (DWORD at = 0; at < n;) {
    DWORD written = 0;
    if (!::WriteFile(out, utf8.data() + at, n - at, &written, nullptr) ||
        written == 0) {
      return false;
    }
    at += written;
  }
  return true;
}

}  // namespace

bool WriteStandardOutput(const std::u16string& text) {
  return Write(STD_OUTPUT_HANDLE, text);
}

bool WriteStandardError(const std::u16string& text) {
  return Write(STD_ERROR_HANDLE, text);
}

bool GetProgramPath(std::u16string* path) {
  // Past the buffer the path is cut, and the call gives the size: ask with
  // more room until it fits, up to the longest path Windows takes.
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    std::vector<wchar_t> buffer(size);
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), size);
    if (n == 0) return false;
    if (n < size) {
      path->assign(Narrow(buffer.data()), n);
      return true;
    }
  }
  return false;
}

std::u16string NativePath(const std::u16string& path) { return path; }

bool GetFullPath(const char16_t* path, std::u16string* full) {
  DWORD size = ::GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
  // The current directory may change between the two calls.
  while (size != 0) {
    std::vector<wchar_t> buffer(size);
    const DWORD n =
        ::GetFullPathNameW(Wide(path), size, buffer.data(), nullptr);
    if (n == 0) return false;
    if (n < size) {
      full->assign(Narrow(buffer.data()), n);
      return true;
    }
    size = n;
  }
  return false;
}

Handle OpenFileForReading(const char16_t* path) {
  ScopedFileHandle file(::CreateFileW(
      Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  // A path may name a pipe or a device (\\.\...) as well as a file.
  if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) {
    return kNoHandle;
  }
  return FromHandle(file.release());
}

bool ReadFromFile(Handle file, std::uint8_t* buffer, std::uint32_t size,
                  std::uint32_t* read) {
  DWORD n = 0;
  const BOOL ok = ::ReadFile(ToHandle(file), buffer, size, &n, nullptr);
  *read = n;
  return ok != FALSE;
}

void CloseFile(Handle file) { ::CloseHandle(ToHandle(file)); }

bool GetMachineName(std::u16string* name) {
  wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(buffer, &size)) return false;
  name->assign(Narrow(buffer), size);
  return true;
}

int IsElevated() {
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY,
                          token.receive())) {
    return -1;
  }
  // TokenElevation (20) and TOKEN_ELEVATION are declared for Vista on; the
  // program is built for XP, where the call fails.
  constexpr auto kTokenElevation = static_cast<TOKEN_INFORMATION_CLASS>(20);
  DWORD elevation = 0;  // TOKEN_ELEVATION.TokenIsElevated
  DWORD size = 0;
  if (::GetTokenInformation(token.get(), kTokenElevation, &elevation,
                            sizeof elevation, &size)) {
    return elevation != 0 ? 1 : 0;
  }
  // No TokenElevation (before Vista): an administrator has every right.
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &admins)) {
    return -1;
  }
  BOOL member = FALSE;
  const BOOL checked = ::CheckTokenMembership(nullptr, admins, &member);
  ::FreeSid(admins);
  return checked ? (member ? 1 : 0) : -1;
}

std::u16string UpcaseFileName(const std::u16string& name) {
  // ntdll's own upper case, by which the file system compares names; user32's
  // follows the user's locale instead (a Turkish i).
  using Upcase = WCHAR(WINAPI*)(WCHAR);
  static const auto upcase =
      reinterpret_cast<Upcase>(reinterpret_cast<void (*)()>(::GetProcAddress(
          ::GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  std::u16string upper = name;
  for (char16_t& c : upper) {
    if (upcase != nullptr) {
      c = static_cast<char16_t>(upcase(static_cast<WCHAR>(c)));
    } else if (c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - u'a' + u'A');
    }
  }
  return upper;
}

EntryKind KindOfEntry(const char16_t*) { return EntryKind::kFile; }

bool HasMachineRegistry() { return true; }

long ReadRegistryValues(const char16_t* subKey, std::uint32_t access,
                        const std::vector<std::u16string>& names,
                        std::uint32_t maxBytes,
                        std::vector<RegistryValue>* values) {
  ScopedKey opened;
  const LONG status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(subKey), 0,
                                      access, opened.receive());
  if (status != ERROR_SUCCESS) return status;
  const HKEY key = opened.get();
  std::vector<RegistryValue> read;
  for (const std::u16string& name : names) {
    RegistryValue value =
        ReadValue(name, maxBytes,
                  [key, &name](std::uint32_t* type, std::uint8_t* data,
                               std::uint32_t* count) -> long {
                    DWORD t = 0;
                    DWORD n = *count;
                    const LONG got = ::RegQueryValueExW(key, Wide(name.c_str()),
                                                        nullptr, &t, data, &n);
                    *type = t;
                    *count = n;
                    return got;
                  });
    if (value.status != ERROR_FILE_NOT_FOUND) read.push_back(std::move(value));
  }
  *values = std::move(read);
  return ERROR_SUCCESS;
}

}  // namespace platform
