// The operating-system operations the launcher needs, in its own UTF-16 terms.
// platform/windows/ implements them with Win32; platform/host/ without Windows.
#ifndef PATCHLAUNCHER_PLATFORM_PLATFORM_H_
#define PATCHLAUNCHER_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <string>

namespace platform {

// An opaque handle of the platform. kNoHandle is never a valid one.
using Handle = std::uintptr_t;
constexpr Handle kNoHandle = 0;

// Text buffers of the launcher hold this many UTF-16 units, zero included.
constexpr std::size_t kMaxPath = 260;

// --- Console and user interface -------------------------------------------

// Hides the window of the process's console (GetConsoleWindow, ShowWindow
// with SW_HIDE). Without a console window nothing happens.
void HideConsoleWindow();

// Shows a message box with no owner window (MessageBoxW) and returns when the
// user dismisses it. Where no box can be shown it returns at once.
void MessageBoxW(const char16_t* text, const char16_t* caption,
                 std::uint32_t style);

// The IsWow64Process answer for this process, looked up at run time in
// kernel32.dll: 0 when the function is not found, and whatever the call left
// in a BOOL that started at 0 otherwise (so 0 when the call fails).
std::int32_t QueryIsWow64();

// --- Process snapshot and control -----------------------------------------

// One entry of a process snapshot (PROCESSENTRY32W, the fields used).
struct ProcessEntry {
  std::uint32_t processId;
  char16_t exeFile[kMaxPath];  // image name without its folder, zero-ended
};

// Takes a snapshot of all running processes (CreateToolhelp32Snapshot with
// TH32CS_SNAPPROCESS). kNoHandle when it cannot be taken.
Handle CreateProcessSnapshot();

// Fills entry with the snapshot's first or next process (Process32FirstW,
// Process32NextW). False when there is none or the call fails.
bool Process32FirstW(Handle snapshot, ProcessEntry* entry);
bool Process32NextW(Handle snapshot, ProcessEntry* entry);

// Opens a process by identifier with the given access, not inheritable
// (OpenProcess). kNoHandle when no handle is obtained.
Handle OpenProcess(std::uint32_t access, std::uint32_t processId);

// Ends the process with the exit code (TerminateProcess); result not given.
void TerminateProcess(Handle process, std::uint32_t exitCode);

// Waits at most timeoutMs for the object (WaitForSingleObject). True only
// when the wait returned WAIT_OBJECT_0; false on time-out or failure.
bool WaitForSingleObject(Handle object, std::uint32_t timeoutMs);

// Closes a snapshot or process handle (CloseHandle).
void CloseHandle(Handle handle);

// --- Registry (HKEY_LOCAL_MACHINE, read only) ------------------------------

// Windows status codes the registry operations return.
constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorMoreData = 234;

// Opens HKEY_LOCAL_MACHINE\subKey with the access mask, options 0
// (RegOpenKeyExW). Returns the status; *key is set only on kErrorSuccess.
long RegOpenKeyExW(const char16_t* subKey, std::uint32_t access, Handle* key);

// Reads a value's data into data, offering *byteCount bytes
// (RegQueryValueExW). On kErrorSuccess *byteCount holds the data's size; data
// larger than offered gives kErrorMoreData. The value's type is not given.
long RegQueryValueExW(Handle key, const char16_t* valueName, std::uint8_t* data,
                      std::uint32_t* byteCount);

// Closes a key that RegOpenKeyExW opened (RegCloseKey).
void RegCloseKey(Handle key);

// --- The launcher's own path ----------------------------------------------

// Writes the full path of the running executable into buffer
// (GetModuleFileNameW with no module) and returns the number of units
// written. A path that does not fit is cut to size units, without a
// terminating zero on some Windows versions (and under Wine), and the result
// is then size; 0 when the call fails.
std::uint32_t GetModuleFileNameW(char16_t* buffer, std::uint32_t size);

// --- Files, current directory and directory search -------------------------

constexpr std::uint32_t kFileAttributeDirectory = 0x10;
// A directory link (symbolic link or junction) carries this bit as well.
constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;

// True when path names an existing file or folder (PathFileExistsW).
bool PathFileExistsW(const char16_t* path);

// Makes path the process's current directory (SetCurrentDirectoryW).
bool SetCurrentDirectoryW(const char16_t* path);

// One entry of a directory search (WIN32_FIND_DATAW, the fields used).
struct FindEntry {
  std::uint32_t attributes;
  char16_t name[kMaxPath];  // the long name, zero-ended
};

// Begins a search for pattern, resolved against the current directory
// (FindFirstFileExW, FindExInfoStandard, FindExSearchNameMatch, no flags).
// Letter case is ignored, and an entry also matches when its 8.3 short name
// does: "*.exe" lists "setup.exe1" (SETU~1.EXE) too. "." and ".." come like
// any folder entry. Returns kNoHandle when nothing matches or the folder
// cannot be listed.
Handle FindFirstFileExW(const char16_t* pattern, FindEntry* entry);

// The search's next entry (FindNextFileW); false when there is none more or
// the listing fails.
bool FindNextFileW(Handle search, FindEntry* entry);

// Ends a search (FindClose).
void FindClose(Handle search);

// Which file or folder a path names, whatever route leads to it: links
// followed, two paths name the same folder exactly when their identities
// are equal.
struct FileIdentity {
  std::uint32_t volumeSerial;
  std::uint64_t fileIndex;
};

// The identity of the folder at path (CreateFileW with
// FILE_FLAG_BACKUP_SEMANTICS, GetFileInformationByHandle). False when it
// cannot be had.
bool GetFileIdentity(const char16_t* path, FileIdentity* identity);

// --- Environment and child processes ---------------------------------------

// The value of an environment variable (GetEnvironmentVariableW); false when
// it is not set.
bool GetEnvironmentVariableW(const char16_t* name, std::u16string* value);

// The Windows system directory without a trailing backslash
// (GetSystemDirectoryW); false when it cannot be had.
bool GetSystemDirectoryW(std::u16string* directory);

enum class StartResult {
  kStarted,     // the program ran and *exitStatus holds its exit status
  kNotFound,    // the program does not exist
  kNotAllowed,  // the program may not be accessed
  kFailed,      // it could not be started for any other reason
};

// Starts the program at the absolute path application with the arguments
// argv0, "/d", "/c" and commandText (on Windows the command line is those
// four joined by single blanks, nothing quoted), inheriting environment,
// handles, console and current directory; waits for it without a time limit and
// takes its exit status (CreateProcessW, WaitForSingleObject,
// GetExitCodeProcess).
StartResult RunInterpreter(const std::u16string& application,
                           const std::u16string& argv0,
                           const std::u16string& commandText,
                           std::int32_t* exitStatus);

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_PLATFORM_H_
