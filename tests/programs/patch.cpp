// A sample patch for the end-to-end tests and the demo. It does what the
// file beside it, named like it with ".cfg" added, says, and appends one line
// to the file that PATCH_LOG names: "ran", its own path, the current
// directory, its command line and the status it exits with, tab-separated.
// The instructions, one a line:
//   exit=N                   exit with status N (default 0)
//   set64=KEY|NAME|TEXT      write a REG_SZ value under HKEY_LOCAL_MACHINE in
//   set32=KEY|NAME|TEXT      the 64-bit or the 32-bit view, as a patch does
//   crash                    die of an access violation
//   console                  first append a line "console", its own path,
//                            whether its console has a window (0 or 1) and
//                            whether that window is visible (0 or 1)
//   began                    first append a line "began" and its own path
//   sleep=MS                 wait MS milliseconds before going on
//   spawn=COMMAND LINE       start a program, as an installer hands its work
//                            to one, and go on without waiting for it
//   breakaway=COMMAND LINE   the same, asking to leave the job it is in
//   hold=NAME                take the named mutex (made without a security
//                            descriptor, as Wine then gives it no owner) and
//                            keep it: it is abandoned when the program ends
//   touch=PATH               create the file PATH
//   await=PATH               wait until the file PATH exists (60 s at most)
// Instructions are done in order, the log line last.

#include <windows.h>

#include <string>

#include "tests/programs/append_log.h"

namespace {

std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &out[0], n);
  return out;
}

std::wstring ModulePath() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, &path[0], DWORD(path.size())));
  return path;
}

std::wstring CurrentDirectory() {
  std::wstring dir(32768, L'\0');
  dir.resize(::GetCurrentDirectoryW(DWORD(dir.size()), &dir[0]));
  return dir;
}

std::string ReadConfig(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string text(65536, '\0');
  DWORD n = 0;
  ::ReadFile(file, &text[0], DWORD(text.size()), &n, nullptr);
  ::CloseHandle(file);
  text.resize(n);
  return text;
}

void SetValue(REGSAM view, const std::string& spec) {
  const size_t a = spec.find('|'), b = spec.find('|', a + 1);
  if (a == std::string::npos || b == std::string::npos) return;
  const std::wstring key = Wide(spec.substr(0, a));
  const std::wstring name = Wide(spec.substr(a + 1, b - a - 1));
  const std::wstring text = Wide(spec.substr(b + 1));
  HKEY h = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE | view, nullptr, &h,
                        nullptr) != ERROR_SUCCESS) {
    return;
  }
  ::RegSetValueExW(h, name.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(h);
}

// Starts the program of a command line and goes on.
void Spawn(const std::string& line, DWORD flags) {
  std::wstring commandLine = Wide(line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, flags,
                       nullptr, nullptr, &startup, &process)) {
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
}

}  // namespace

int wmain() {
  const std::wstring self = ModulePath();
  int status = 0;
  bool crash = false;
  bool console = false;
  const std::string config = ReadConfig(self + L".cfg");
  size_t start = 0;
  while (start < config.size()) {
    size_t end = config.find('\n', start);
    if (end == std::string::npos) end = config.size();
    std::string line = config.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.rfind("exit=", 0) == 0) status = std::stoi(line.substr(5));
    if (line.rfind("set64=", 0) == 0) SetValue(KEY_WOW64_64KEY, line.substr(6));
    if (line.rfind("set32=", 0) == 0) SetValue(KEY_WOW64_32KEY, line.substr(6));
    if (line == "crash") crash = true;
    if (line == "console") console = true;
    if (line == "began")
      AppendToLog(L"PATCH_LOG", "began\t" + Utf8(self) + "\n");
    if (line.rfind("sleep=", 0) == 0) ::Sleep(std::stoul(line.substr(6)));
    if (line.rfind("spawn=", 0) == 0) Spawn(line.substr(6), 0);
    if (line.rfind("breakaway=", 0) == 0) {
      Spawn(line.substr(10), CREATE_BREAKAWAY_FROM_JOB);
    }
    if (line.rfind("hold=", 0) == 0) {
      ::CreateMutexW(nullptr, TRUE, Wide(line.substr(5)).c_str());
    }
    if (line.rfind("touch=", 0) == 0) {
      HANDLE file = ::CreateFileW(Wide(line.substr(6)).c_str(), GENERIC_WRITE,
                                  0, nullptr, CREATE_ALWAYS, 0, nullptr);
      if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }
    if (line.rfind("await=", 0) == 0) {
      const std::wstring path = Wide(line.substr(6));
      for (int i = 0; i < 600 && ::GetFileAttributesW(path.c_str()) ==
                                     INVALID_FILE_ATTRIBUTES;
           ++i) {
        ::Sleep(100);
      }
    }
  }
  if (console) {
    const HWND window = ::GetConsoleWindow();
    const bool visible = window != nullptr && ::IsWindowVisible(window);
    AppendToLog(L"PATCH_LOG", "console\t" + Utf8(self) + "\t" +
                                  (window != nullptr ? "1" : "0") + "\t" +
                                  (visible ? "1" : "0") + "\n");
  }
  AppendToLog(L"PATCH_LOG",
              "ran\t" + Utf8(self) + "\t" + Utf8(CurrentDirectory()) + "\t" +
                  Utf8(::GetCommandLineW()) + "\t" +
                  (crash ? std::string("crash") : std::to_string(status)) +
                  "\n");
  if (crash) *static_cast<volatile int*>(nullptr) = 1;
  return status;
}
