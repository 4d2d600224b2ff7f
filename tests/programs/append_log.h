// Shared by the test programs that print or leave a record: UTF-8 text,
// and one line appended to the file that an environment variable names.
#ifndef PATCHLAUNCHER_TESTS_PROGRAMS_APPEND_LOG_H_
#define PATCHLAUNCHER_TESTS_PROGRAMS_APPEND_LOG_H_

#include <windows.h>

#include <string>

inline std::string Utf8(const std::wstring& s) {
  if (s.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), &out[0], n,
                        nullptr, nullptr);
  return out;
}

// Appends text to the file that variable names; nothing when it is unset.
inline void AppendToLog(const wchar_t* variable, const std::string& text) {
  wchar_t log[32768];
  if (!::GetEnvironmentVariableW(variable, log, 32768)) return;
  HANDLE file = ::CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
  ::CloseHandle(file);
}

#endif  // PATCHLAUNCHER_TESTS_PROGRAMS_APPEND_LOG_H_
