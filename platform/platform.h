// The operating-system operations the launcher needs, in its own UTF-16 terms.
// platform/windows/ implements them with Win32; platform/host/ without Windows.
// Each is named for what it does, not for the Win32 function behind it,
// whose arguments it seldom shares; its contract names the calls it makes.
// Those by which a run acts or waits (GetExecutablePath, HideConsoleWindow,
// ShowMessageBox, SendMessageToSession, EndProcess, WaitForHandle,
// RunInterpreter, KeepJobNameWith, Pause, WaitForMutex, TakeRunLock and
// ReleaseRunLock) are in run.cpp of each side, which only the launcher
// links: the preview links its own.
#ifndef PATCHLAUNCHER_PLATFORM_PLATFORM_H_
#define PATCHLAUNCHER_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// An opaque handle of the platform. kNoHandle is never a valid one.
using Handle = std::uintptr_t;
constexpr Handle kNoHandle = 0;

// Text buffers of the launcher hold this many UTF-16 units, zero included.
constexpr std::size_t kMaxPath = 260;

// --- Console and user interface -------------------------------------------

// The number of processes attached to this process's console, this one
// included (GetConsoleProcessList): 1 for a console of its own, more for one
// shared with the program that started it, such as a command prompt; 0 when
// it has no console or the call fails.
std::uint32_t CountConsoleProcesses();

// Hides the window of the process's console (GetConsoleWindow, ShowWindow
// with SW_HIDE), for every process that shares it. Without a console window
// nothing happens.
void HideConsoleWindow();

// Shows a message box with no owner window (MessageBoxW) and returns when the
// user dismisses it. Where no box can be shown it returns at once.
void ShowMessageBox(const char16_t* text, const char16_t* caption,
                    std::uint32_t style);

// Whether the process's window station is one a user sees
// (GetUserObjectInformationW of GetProcessWindowStation, UOI_FLAGS, with
// WSF_VISIBLE). A service's is not, and a message box there waits for an
// answer that never comes. True when the flags cannot be had.
bool IsWindowStationVisible();

// No session: what WTSGetActiveConsoleSessionId answers when nobody is
// attached to the console, as while sessions switch.
constexpr std::uint32_t kNoSession = 0xFFFFFFFF;

// The session attached to the physical console (WTSGetActiveConsoleSessionId);
// kNoSession when there is none.
std::uint32_t GetActiveConsoleSession();

// Sends the text, caption and style to the user of a session and returns
// without waiting for an answer (WTSSendMessageW with bWait FALSE;
// wtsapi32.dll is loaded from the system folder only). Nothing is shown when
// the session has no user or the call fails.
void SendMessageToSession(std::uint32_t session, const char16_t* text,
                          const char16_t* caption, std::uint32_t style);

// The machines of Windows programs, as IMAGE_FILE_MACHINE names them.
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMachineArm64 = 0xAA64;

// What Windows answered to this process's WOW64 questions, as recorded
// under Wine in tests/data/wow64_answers.txt.
struct Wow64Answers {
  // IsWow64Process2 (Windows 10 1709 and later) was found and succeeded,
  // with the process's machine (0, IMAGE_FILE_MACHINE_UNKNOWN, outside
  // WOW64) and the one that Windows runs on natively.
  bool process2Answered = false;
  std::uint16_t processMachine = 0;
  std::uint16_t nativeMachine = 0;
  // What IsWow64Process left in a BOOL that started at FALSE: FALSE where
  // it is not found or fails. Windows on ARM answers FALSE for a 32-bit x86
  // program, which runs in an emulator that it does not count as WOW64.
  std::int32_t isWow64Process = 0;
};

// Asks IsWow64Process2 and IsWow64Process of this process, each looked up
// at run time in kernel32.dll: a linked import of a function that some
// Windows lacks would keep the program off it. What the answers mean is
// probe/edition.h's.
Wow64Answers QueryWow64();

// --- Process snapshot and control -----------------------------------------

// One entry of a process snapshot (PROCESSENTRY32W, the fields used).
struct ProcessEntry {
  std::uint32_t processId;
  // The process that created it; the identifier may since have ended, and
  // have been given to a later process.
  std::uint32_t parentProcessId;
  char16_t exeFile[kMaxPath];  // image name without its folder, zero-ended
};

// This process's identifier (GetCurrentProcessId).
std::uint32_t OwnProcessId();

// When a process was created, in 100 ns units since 1601
// (OpenProcess with PROCESS_QUERY_LIMITED_INFORMATION, GetProcessTimes).
// False when it cannot be had: no such process, or one that may not be
// queried.
bool GetProcessCreationTime(std::uint32_t processId, std::uint64_t* time);

// Takes a snapshot of all running processes (CreateToolhelp32Snapshot with
// TH32CS_SNAPPROCESS). kNoHandle when it cannot be taken.
Handle CreateProcessSnapshot();

// Fills entry with the snapshot's first or next process (Process32FirstW,
// Process32NextW). False when there is none or the call fails.
bool FirstProcess(Handle snapshot, ProcessEntry* entry);
bool NextProcess(Handle snapshot, ProcessEntry* entry);

// The right to wait for a process to end (SYNCHRONIZE).
constexpr std::uint32_t kWaitAccess = 0x00100000;

// Opens a process by identifier with the given access, not inheritable
// (OpenProcess). kNoHandle when no handle is obtained; then *error, when
// given, holds why (GetLastError: kErrorAccessDenied when it may not be
// opened so).
Handle OpenProcessById(std::uint32_t access, std::uint32_t processId,
                       long* error = nullptr);

// Ends the process with the exit code (TerminateProcess); result not given.
void EndProcess(Handle process, std::uint32_t exitCode);

// Waits at most timeoutMs for the object (WaitForSingleObject). True only
// when the wait returned WAIT_OBJECT_0; false on time-out or failure.
bool WaitForHandle(Handle object, std::uint32_t timeoutMs);

// Closes a snapshot, process or job handle (CloseHandle).
void CloseSystemHandle(Handle handle);

// The session that a process runs in (ProcessIdToSessionId, which needs the
// right to query the process); false when it cannot be had: no such
// process, or one that may not be queried.
bool GetProcessSession(std::uint32_t processId, std::uint32_t* session);

// The identifiers of the processes in a job now, in the job's order
// (QueryInformationJobObject, JobObjectBasicProcessIdList, asked again with
// room for all when more came than it had room for). False when they cannot
// be had.
bool ListJobProcesses(Handle job, std::vector<std::uint32_t>* processIds);

// --- Time and named mutexes ------------------------------------------------

// Milliseconds since Windows started (GetTickCount), wrapping after 49.7
// days: only the difference of two readings, taken as unsigned, means
// anything.
std::uint32_t TickCount();

// Suspends the thread for ms milliseconds (Sleep).
void Pause(std::uint32_t ms);

// Who owns a named object, by the owner that GetSecurityInfo gives
// (OWNER_SECURITY_INFORMATION, which needs READ_CONTROL): a run tells the
// maker of a mutex or a job by it (apply/mutexes.h).
enum class ObjectOwner {
  kUnread,          // the owner could not be read
  kNone,            // it has none: Wine gives none to one made without a
                    // security descriptor
  kSystem,          // SYSTEM
  kAdministrators,  // the Administrators group
  kOwnDefault,      // this process's default owner (TokenOwner), when it is
                    // neither of those: the user's own account, unelevated
  kOther,           // any other account
};

// A set of owners: the bits of its members, or'd.
constexpr std::uint32_t OwnerBit(ObjectOwner owner) {
  return 1u << static_cast<unsigned>(owner);
}

// WaitForSingleObject's answers for a mutex: it was given to this thread
// (WAIT_OBJECT_0, or WAIT_ABANDONED when its holder ended without letting it
// go), or another held it past the wait (WAIT_TIMEOUT); WAIT_FAILED else.
constexpr std::uint32_t kWaitObject0 = 0;
constexpr std::uint32_t kWaitAbandoned = 0x80;
constexpr std::uint32_t kWaitTimeout = 0x102;

// What Windows answered to a look at a named mutex, call by call, as
// recorded under Wine in tests/data/mutex_look.txt.
struct MutexLook {
  long openError = 0;  // OpenMutexW's error (GetLastError); 0: it opened
  ObjectOwner owner = ObjectOwner::kUnread;  // of one that opened
  // A wait was made: it opened and its owner is one of those waited for.
  bool waited = false;
  std::uint32_t wait = 0;  // WaitForSingleObject's answer, where waited
};

// Looks at the named mutex now: opens it with SYNCHRONIZE,
// MUTEX_MODIFY_STATE and READ_CONTROL (OpenMutexW: the rights to wait and
// to release, since a mutex taken by a wait that could not release it
// again would stay held until this thread ends), reads its owner
// (GetSecurityInfo) and, where the owner is one of waitFor (OwnerBit),
// tries to take it without waiting (WaitForSingleObject with 0 ms),
// letting go at once of what the wait gave (ReleaseMutex).
MutexLook LookAtMutex(const char16_t* name, std::uint32_t waitFor);

// The same look at the named mutex with a wait of at most timeoutMs, for
// the run's waits (run.cpp).
MutexLook WaitForMutex(const char16_t* name, std::uint32_t waitFor,
                       std::uint32_t timeoutMs);

// The run lock, which one run of the launcher at a time on the machine
// holds, is named by lock. It lies where only an administrator can make or
// open it: in the private namespace lock (CreateBoundaryDescriptorW named
// lock, AddSIDToBoundaryDescriptor with the Administrators group, the
// namespace's alias lock, each function looked up at run time in
// kernel32.dll), as the mutex "lock\Lock", both with rights for SYSTEM and
// the administrators alone: a token without the administrators can neither
// make the namespace (its boundary) nor open it (its rights). Where the
// namespace cannot be made (before Vista; Wine 8 has no private
// namespaces), it is the mutex "Global\lock", and the run judges its maker
// by its owner (apply/mutexes.h), since any program could have made it
// first to stop every run. A run that holds the lock also holds its mark,
// the mutex of the lock's name and "." and its process id beside the lock
// ("lock\Lock.1234"), so that a launcher that it starts can tell.

// Where a run's named objects lie, as the look at the run lock's namespace
// found (OpenPrivateNamespaceW, without making it).
enum class LockSpace {
  kNamespace,  // in the namespace, opened
  kGlobal,     // under "Global\": Windows makes no private namespace here
  kUnopened,   // the namespace could not be opened: spaceError says why
};

// The errors of the looks below that a run tells apart from the others,
// beside kErrorFileNotFound and kErrorAccessDenied.
constexpr long kErrorPathNotFound = 3;
constexpr long kErrorInvalidHandle = 6;

struct LockSpaceLook {
  LockSpace space = LockSpace::kUnopened;
  // OpenPrivateNamespaceW's error where kUnopened: ERROR_FILE_NOT_FOUND or
  // ERROR_PATH_NOT_FOUND where no run made it and nothing keeps it,
  // ERROR_ACCESS_DENIED for a token without the administrators.
  long spaceError = 0;
};

// What Windows answered to a look at the run lock, or at a mark beside it.
struct RunLockLook : LockSpaceLook {
  MutexLook mutex;  // where the space is not kUnopened
};

// The run lock now: its namespace opened and the lock looked at in it, or
// under "Global\" where Windows makes no namespace, as LookAtMutex looks,
// waiting for the owners of waitFor.
RunLockLook LookAtRunLock(const char16_t* lock, std::uint32_t waitFor);

// The same of the mark of the process processId beside the lock, opened
// with SYNCHRONIZE and READ_CONTROL alone and never waited for.
RunLockLook LookAtRunLockMark(const char16_t* lock, std::uint32_t processId);

// Takes the run lock, waiting for it without a time limit
// (CreatePrivateNamespaceW, or OpenPrivateNamespaceW once another run made
// it; CreateMutexW, WaitForSingleObject); an abandoned one is free, as its
// holder has ended. Then makes its mark. kNoHandle, at once, when it cannot
// be had, and when the "Global\" one was there already with an owner that
// is not one of counted (OwnerBit).
Handle TakeRunLock(const char16_t* lock, std::uint32_t counted);

// Lets the run lock go and closes the lock, its mark and the namespace
// (ReleaseMutex, CloseHandle, ClosePrivateNamespace).
void ReleaseRunLock(Handle held);

// --- Registry (HKEY_LOCAL_MACHINE, read only) ------------------------------

// The access a registry read asks for: KEY_QUERY_VALUE and the bit of the
// view it reads in, KEY_WOW64_64KEY or KEY_WOW64_32KEY.
constexpr std::uint32_t kKeyQueryValue = 0x1;
constexpr std::uint32_t kKeyWow64_64Key = 0x100;
constexpr std::uint32_t kKeyWow64_32Key = 0x200;

// Whether access reads the 64-bit view; any other reads the 32-bit one,
// which on 32-bit Windows is the only one.
constexpr bool Reads64BitView(std::uint32_t access) {
  return (access & kKeyWow64_64Key) != 0;
}

// Windows status codes the registry operations return.
constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorMoreData = 234;

// The value types that the registry operations give (REG_SZ, ...).
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

// Reads one value of HKEY_LOCAL_MACHINE\subKey in the view of access: opens
// the key with that access mask and options 0 (RegOpenKeyExW), reads the
// value's data into data, offering *byteCount bytes (RegQueryValueExW), and
// closes the key (RegCloseKey). Returns the status of the open when it
// fails, else that of the query. On kErrorSuccess *byteCount holds the
// data's size; data larger than offered gives kErrorMoreData. The value's
// type is not given.
long ReadMachineValue(const char16_t* subKey, const char16_t* valueName,
                      std::uint32_t access, std::uint8_t* data,
                      std::uint32_t* byteCount);

// --- The launcher's own path, its DLLs and the system's folders ------------

// From now on a DLL loaded by name comes from the system folder only, never
// from the program's own folder or the current directory
// (SetDefaultDllDirectories with LOAD_LIBRARY_SEARCH_SYSTEM32, looked up at
// run time; where Windows has none, SetDllDirectoryW(L""), which takes the
// current directory out of the search).
void LoadDllsFromSystemFolderOnly();

// Writes the full path of the running executable into buffer
// (GetModuleFileNameW with no module) and returns the number of units
// written. A path that does not fit is cut to size units, without a
// terminating zero on some Windows versions (and under Wine), and the result
// is then size; 0 when the call fails.
std::uint32_t GetExecutablePath(char16_t* buffer, std::uint32_t size);

// The Windows system directory without a trailing backslash
// (GetSystemDirectoryW: "C:\Windows\System32", for a 32-bit program under
// WOW64 too); false when it cannot be had.
bool GetSystemFolder(std::u16string* directory);

// The shared Windows directory without a trailing backslash
// (GetSystemWindowsDirectoryW: on a terminal server too, not a user's own
// copy); false when it cannot be had.
bool GetWindowsFolder(std::u16string* directory);

// --- Files, current directory and directory search -------------------------

constexpr std::uint32_t kFileAttributeDirectory = 0x10;
// A reparse point carries this bit: directory links (symbolic links and
// junctions), and others such as the placeholders of synced folders.
constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;
// The bit of a reparse tag that says the reparse point names another file
// or folder (IO_REPARSE_TAG_SYMLINK 0xA000000C, IO_REPARSE_TAG_MOUNT_POINT
// 0xA0000003).
constexpr std::uint32_t kReparseTagNameSurrogate = 0x20000000;
// An app execution alias (IO_REPARSE_TAG_APPEXECLINK), as WindowsApps holds
// them: it lacks the name-surrogate bit, yet CreateProcessW follows it to
// the program that it names, elsewhere.
constexpr std::uint32_t kReparseTagAppExecLink = 0x8000001B;

// True when path names an existing file or folder (PathFileExistsW).
bool PathExists(const char16_t* path);

// Makes path the process's current directory (SetCurrentDirectoryW).
bool ChangeCurrentDirectory(const char16_t* path);

// One entry of a directory search (WIN32_FIND_DATAW, the fields used).
struct FindEntry {
  std::uint32_t attributes;
  // dwReserved0: the reparse tag of a reparse point, else 0. Wine reports
  // its links with tag 0.
  std::uint32_t reparseTag;
  char16_t name[kMaxPath];  // the long name, zero-ended
};

// Begins a search for pattern, resolved against the current directory
// (FindFirstFileExW, FindExInfoStandard, FindExSearchNameMatch, no flags).
// Letter case is ignored, and an entry also matches when its 8.3 short name
// does: "*.exe" lists "setup.exe1" (SETU~1.EXE) too. "." and ".." come like
// any folder entry. Returns kNoHandle when nothing matches or the folder
// cannot be listed.
Handle FindFirstEntry(const char16_t* pattern, FindEntry* entry);

// The search's next entry (FindNextFileW); false when there is none more or
// the listing fails.
bool FindNextEntry(Handle search, FindEntry* entry);

// Ends a search (FindClose).
void EndFind(Handle search);

// --- Environment and child processes ---------------------------------------

// The value of an environment variable (GetEnvironmentVariableW); false when
// it is not set.
bool GetEnvironmentValue(const char16_t* name, std::u16string* value);

// The process's whole environment as Windows keeps it
// (GetEnvironmentStringsW): each "NAME=VALUE" entry ended by a zero unit, and
// one more zero unit after the last. False when it cannot be had.
bool GetEnvironmentBlock(std::u16string* block);

// Whether the user's own environment keys hold a value name: the keys of
// HKEY_CURRENT_USER that Windows builds the environment of the user's
// processes from, elevated ones too, and that any program of the user can
// write without elevation: "Environment", "Volatile Environment" and its
// subkey named by this process's session (RegOpenKeyExW, RegQueryValueExW;
// ProcessIdToSessionId). True as well when a key exists but the value
// cannot be read, or the session cannot be had.
bool IsSetByUserEnvironment(const char16_t* name);

enum class StartResult {
  kStarted,     // the program ran and *exitStatus holds its exit status
  kNotFound,    // the program does not exist
  kNotAllowed,  // the program may not be accessed
  kFailed,      // it could not be started for any other reason
};

// How a started program gets its console.
enum class ConsoleUse {
  kShare,     // it shares the starting process's console (no flag)
  kNoWindow,  // a console of its own without a window (CREATE_NO_WINDOW)
};

// How many names the jobs of a run's patches may take, beside the run lock
// named lock: "lock\Job.1" to "lock\Job.32" in its namespace, or, where
// there is none, "Global\lock.Job.1" to "Global\lock.Job.32". A bounded
// set, which the verify step asks name by name (LookAtPatchJobs).
constexpr std::uint32_t kPatchJobNames = 32;

// Starts the program at the absolute path application with the command line
// argv0, a blank and arguments, nothing quoted or added: the interpreter
// parses its command line itself. It gets the environment block (in
// GetEnvironmentBlock's form, CREATE_UNICODE_ENVIRONMENT), inherits handles
// and the current directory, and gets its console as console says. It
// starts in a job object of its own, so that every process it starts, and
// they start, is in that job too: created suspended (CREATE_SUSPENDED), put
// in a new job (CreateJobObjectW, AssignProcessToJobObject) that lets a
// process leave it when it asks (JOB_OBJECT_LIMIT_BREAKAWAY_OK) and ends
// none of them when closed, then resumed (ResumeThread). The job takes the
// first of the run's job names (kPatchJobNames, beside the run lock named
// lock, in its namespace where it can be had, with rights for SYSTEM and
// the administrators alone) that nothing holds: a name that another object
// holds already (CreateJobObjectW answers ERROR_ALREADY_EXISTS, or fails)
// is never used, as a squatter's job would then hold the patch; with all
// of them taken the job has no name. Waits for the program itself without
// a time limit and takes its exit status (WaitForSingleObject,
// GetExitCodeProcess). *job then holds the job, for the caller to close
// (CloseSystemHandle), or kNoHandle when none could be made or the program
// could not be put in one (a job of the caller's that takes no nested job,
// before Windows 8): it then ran outside any job of its own.
StartResult RunInterpreter(const std::u16string& application,
                           const std::u16string& argv0,
                           const std::u16string& arguments,
                           const std::u16string& environment,
                           ConsoleUse console, const char16_t* lock,
                           std::int32_t* exitStatus, Handle* job);

// Gives each process of processIds (those that a patch left working in its
// job once the wait for them has run out) a handle of the job that may only
// query it, and one of the run lock's namespace, which it never closes
// (OpenProcess with PROCESS_DUP_HANDLE, DuplicateHandle). On Windows a
// named object's name goes with its last handle, even while processes
// remain in a job, and once a namespace's last handle is closed
// OpenPrivateNamespaceW fails, though the objects in it live on; the
// launcher closes its own handles when it ends. So the job's name, and the
// way to it, last as long as one of them runs, for the verify step to find.
// A process that may not be given one is passed over.
void KeepJobNameWith(Handle job, const char16_t* lock,
                     const std::vector<std::uint32_t>& processIds);

// What Windows answered to a look at one of the run's job names
// (OpenJobObjectW with JOB_OBJECT_QUERY and READ_CONTROL, GetSecurityInfo,
// QueryInformationJobObject as ListJobProcesses asks it).
struct JobLook {
  // OpenJobObjectW's error (GetLastError); 0: it opened.
  // ERROR_INVALID_HANDLE: another kind of object holds the name.
  long openError = 0;
  ObjectOwner owner = ObjectOwner::kUnread;  // of one that opened
  bool listed = false;                       // its processes were listed
  std::vector<std::uint32_t> processIds;     // in the job's order, where listed
};

struct PatchJobsLook : LockSpaceLook {
  // One a name, from "Job.1" to "Job.<kPatchJobNames>", where the space is
  // not kUnopened.
  std::vector<JobLook> jobs;
};

// Looks at each of the run's job names beside the run lock named lock, in
// its namespace (opened, not made) or under "Global\", without waiting
// and without creating anything.
PatchJobsLook LookAtPatchJobs(const char16_t* lock);

}  // namespace platform

#endif  // PATCHLAUNCHER_PLATFORM_PLATFORM_H_
