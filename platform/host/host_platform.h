// Host-only controls of the platform layer built without Windows: tests
// script the simulated parts here and read back what the logic asked of them.
#ifndef PATCHLAUNCHER_PLATFORM_HOST_HOST_PLATFORM_H_
#define PATCHLAUNCHER_PLATFORM_HOST_HOST_PLATFORM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace host {

// Puts every simulated part back to its start state: 64-bit Windows on x64
// with working WOW64 queries (IsWow64Process2 too), a console of the program's
// own with a window, on a visible window station, in session 1 (as Wine runs
// every program), which is also the console's, an elevated program, no
// processes, an empty registry and user environment, the real module path, the
// usual DLL search, no system or Windows directory and no injected faults.
void Reset();

// --- Fault injection -------------------------------------------------------

// The platform calls that can fail, one per operation of platform.h.
enum class Op {
  kQueryWow64,
  kCountConsoleProcesses,
  kIsWindowStationVisible,
  kGetActiveConsoleSession,
  kCreateProcessSnapshot,
  kFirstProcess,
  kNextProcess,
  kOpenProcessById,
  kWaitForHandle,
  kGetProcessSession,
  kListJobProcesses,
  kGetProcessCreationTime,
  kWaitForMutex,
  kTakeRunLock,
  kLookAtMutex,  // LookAtMutex and LookAtRunLock
  kLookAtRunLockMark,
  kLookAtPatchJobs,
  kReadMachineValue,
  kGetExecutablePath,
  kPathExists,
  kChangeCurrentDirectory,
  kFindFirstEntry,
  kFindNextEntry,
  kGetEnvironmentValue,
  kGetEnvironmentBlock,
  kIsSetByUserEnvironment,
  kGetSystemFolder,
  kGetWindowsFolder,
  kRunInterpreter,
  kCount
};

// Makes the nth call (counted from 1 since the last Reset) of op fail the
// way the real call fails; 0 clears it.
void FailNthCall(Op op, int n);

// How many times op has been called since the last Reset.
int CallCount(Op op);

// --- Console, message box, WOW64 -------------------------------------------

// The console the program starts with. A window that is hidden is hidden
// for every process that shares it, as ShowWindow hides it on Windows.
enum class Console {
  kOwn,            // its own, with a window (started by UAC or Explorer)
  kShared,         // a prompt's, with a window (started from the prompt)
  kWithoutWindow,  // its own without a window (CREATE_NO_WINDOW)
  kNone,           // none at all (DETACHED_PROCESS, or a detached policy)
};
void SetConsole(Console console);
bool ConsoleWindowHidden();

struct MessageBoxCall {
  std::u16string text;
  std::u16string caption;
  std::uint32_t style;
};
const std::vector<MessageBoxCall>& MessageBoxCalls();

// A service's window station is not visible; the messages sent to a
// session's user instead are recorded like the boxes, with the session.
void SetWindowStationVisible(bool visible);
struct SessionMessage {
  std::uint32_t session;
  MessageBoxCall message;
};
const std::vector<SessionMessage>& SessionMessages();
// The session attached to the console (kNoSession: none, as while sessions
// switch). The program's own is session 1.
void SetActiveConsoleSession(std::uint32_t session);

// Whether DLLs loaded by name now come from the system folder only.
bool DllSearchLimitedToSystemFolder();

enum class Wow64Query { kFound, kNotFound, kCallFails };

// 64-bit Windows has two registry views and a found WOW64 query answers 1;
// 32-bit Windows has one registry, whose view bits are ignored. 64-bit
// Windows runs on x64 (kMachineAmd64) or on ARM (kMachineArm64), where
// IsWow64Process answers 0 for this x86 program, as Microsoft's reference
// says; IsWow64Process2 (found after Reset) answers the native machine.
void SetWindows64(bool windows64);
void SetNativeMachine(std::uint16_t machine);
void SetWow64Process2(bool found);
// What IsWow64Process does, where IsWow64Process2 is missing.
void SetWow64Query(Wow64Query query);

// Whether the program runs elevated (the tools ask; true after Reset), and
// whether that can be told at all.
void SetElevated(bool elevated, bool known = true);

// --- Process table ---------------------------------------------------------

constexpr std::uint32_t kNever = 0xFFFFFFFF;

struct SimProcess {
  std::uint32_t processId = 0;
  std::u16string exeFile;
  bool openFails = false;       // OpenProcess gives no handle (access denied)
  bool endsOnTerminate = true;  // false: TerminateProcess is ignored
  // Ends by itself this long after it was added (a job's: after its
  // interpreter ended), terminated or not; kNever: only when terminated.
  std::uint32_t endsAfterMs = kNever;
  std::uint32_t sessionId = 1;        // the user session it runs in
  std::uint32_t parentProcessId = 0;  // the process that created it
  std::uint64_t createdAt = 0;        // GetProcessTimes' creation time
  // ProcessIdToSessionId fails (access denied) for a process that cannot be
  // opened, as Wine answers for one whose rights deny everything.
};
void AddProcess(const SimProcess& process);
// The program's own parent and creation time, as the snapshot and
// GetProcessTimes give them (0 and 0 after Reset).
void SetOwnProcess(std::uint32_t parentProcessId, std::uint64_t createdAt);
bool ProcessRunning(std::uint32_t processId);

struct ProcessCall {
  enum Kind { kOpen, kTerminate, kWait } kind;
  std::uint32_t processId;
  std::uint32_t argument;  // access, exit code or time limit in ms
  std::uint64_t atMs = 0;  // when, in simulated time (WaitedMs)
};
const std::vector<ProcessCall>& ProcessCalls();

// Snapshot, process and job handles not yet closed.
int OpenProcessHandles();

// How long the waits and pauses since the last Reset have lasted, in
// simulated milliseconds: the simulated clock, which TickCount reads. A wait
// lasts until the process ends or the mutex is free, or its whole time
// limit when not, as WaitForSingleObject does. Nothing sleeps.
std::uint64_t WaitedMs();

// Time passes after a run: the simulated clock moves on by ms, and what was
// to end meanwhile has ended.
void AdvanceClock(std::uint64_t ms);

// The processes that the nth interpreter start (counted from 1) leaves in
// its job, running when the interpreter has ended, as the children of a
// patch that hands its work to them. Each ends endsAfterMs after that.
void SetJobProcesses(int nth, const std::vector<SimProcess>& processes);
// false: no job can be made, or none taken by the interpreter (an
// enclosing job without nesting); the job's processes start all the same,
// in no job. True after Reset.
void SetJobsAvailable(bool available);

// --- Named mutexes and jobs ------------------------------------------------

// Who made a mutex or a job that another program holds, by its owner and
// rights, as a look at it answers (tests/data/mutex_look.txt).
enum class Maker {
  // SYSTEM or the administrators (Windows Installer's service, a launcher),
  // with rights for them alone: an unelevated program may not open it.
  kAdministrators,
  // No owner and no rights, as Wine makes every mutex without a security
  // descriptor.
  kNobody,
  // A program of another account, a user's, with rights for anyone.
  kUser,
};

// Another program holds the named mutex for heldForMs (kNever: for good),
// from afterMs from now, and then lets it go, or ends without letting it go
// (abandons); a mutex can be held so more than once. The mutex stays, free,
// once the hold has ended.
void HoldMutex(const std::u16string& name, std::uint32_t heldForMs,
               Maker maker = Maker::kAdministrators, std::uint32_t afterMs = 0,
               bool abandons = false);
// Whether this program holds the mutex of that whole name now (the run
// lock: "LOCK\\Lock" in its namespace, "Global\\LOCK" without one).
bool HoldsMutex(const std::u16string& name);

// Another program's job of the whole name (a run's: "LOCK\\Job.N" in the
// run lock's namespace, "Global\\LOCK.Job.N" without one) holding these
// processes, each ending endsAfterMs from now: an earlier run's work, whose
// processes keep its name while they run (untilTheyEnd), or a squatter's,
// which holds it for good.
void HoldJob(const std::u16string& name,
             const std::vector<SimProcess>& processes, Maker maker,
             bool untilTheyEnd);

// The name of the job that holds the process, where the name exists now;
// empty for none (no such process, no job, or a job whose name has gone).
std::u16string JobNameOf(std::uint32_t processId);

// Whether Windows makes private namespaces (true after Reset). Only an
// elevated program, whose token holds the administrators, makes or opens
// the run lock's; Wine 8 makes none, and the run lock is then the mutex
// "Global\\LOCK".
void SetPrivateNamespaces(bool available);

// Another launcher, process processId, holds the run lock named lock (as
// TakeRunLock names it) and its mark for heldForMs from now, where the
// launcher would put them: in the namespace, or under Global\ without one.
void HoldRunLock(const std::u16string& lock, std::uint32_t processId,
                 std::uint32_t heldForMs);

// The run's waits for a mutex and its takes of the run lock.
struct MutexCall {
  enum Kind { kWait, kTake, kRelease } kind;
  // The mutex's whole name; for the run lock where it was taken:
  // "LOCK\\Lock" in its namespace, "Global\\LOCK" without one.
  std::u16string name;
  std::uint32_t timeoutMs;  // of kWait; kNever for a take
  std::uint64_t atMs;       // when it was asked, in simulated time
  bool result;              // the wait gave the mutex; it was taken
};
const std::vector<MutexCall>& MutexCalls();

// --- Registry --------------------------------------------------------------

enum class View { k64, k32 };

using platform::kRegBinary;
using platform::kRegDword;
using platform::kRegExpandSz;
using platform::kRegMultiSz;
using platform::kRegSz;

// Adds a key (and its parents) to a view; on 32-bit Windows the view is
// ignored. Names are matched without regard to case.
void AddRegistryKey(View view, const std::u16string& key);
void SetRegistryValue(View view, const std::u16string& key,
                      const std::u16string& name, std::uint32_t type,
                      const std::vector<std::uint8_t>& data);
// The little-endian bytes of text, as the registry stores it, with the
// terminating zero or without.
std::vector<std::uint8_t> Utf16Bytes(const std::u16string& text, bool withZero);
// A REG_SZ value holding text and its terminating zero.
void SetRegistryString(View view, const std::u16string& key,
                       const std::u16string& name, const std::u16string& text);
// Another program (an installation outside the run) writes the REG_SZ value
// at atMs of the simulated clock: reads from then on find it.
void SetRegistryStringAt(std::uint64_t atMs, View view,
                         const std::u16string& key, const std::u16string& name,
                         const std::u16string& text);
// Opening the key then fails with ERROR_ACCESS_DENIED.
void DenyRegistryKey(View view, const std::u16string& key);

// What RegQueryValueExW answers for the value (its type, status and byte
// count, the data written only as Windows writes it), as the simulation
// answers every read of it: recorded under Wine in tests/data/value_query.txt.
long QueryRegistryValue(View view, const std::u16string& key,
                        const std::u16string& name, std::uint32_t* type,
                        std::uint8_t* data, std::uint32_t* byteCount);

// The nth question that the tools' reading of values asks of a value
// (counted from 1 since the last Reset) sets the value (key, name, type,
// data) once answered, as a program that writes it meanwhile would.
void ChangeRegistryValueAfterQuery(int nth, View view,
                                   const std::u16string& key,
                                   const std::u16string& name,
                                   std::uint32_t type,
                                   const std::vector<std::uint8_t>& data);

// One ReadMachineValue: the key, view and value asked for, and the status.
struct RegistryRead {
  std::u16string key;
  std::uint32_t access;
  std::u16string value;
  long status;
  std::uint64_t atMs = 0;  // when, in simulated time
};
const std::vector<RegistryRead>& RegistryReads();

// --- Paths, files, environment ---------------------------------------------

// "Z:\a\b" for the host path "/a/b", as Wine shows the Linux file system.
std::u16string ToWindowsPath(const std::string& hostPath);
// The host path of a Windows path on drive Z: ("/a/b" for "Z:\a\b");
// a relative path stays relative with slashes. Empty for any other drive.
// As Wine does, a segment that no entry has exactly is the first entry of
// its folder that has it without regard to case ("z:\a\B" is "/a/b"). A
// "\\?\" before the drive names the same path.
std::string ToHostPath(const std::u16string& windowsPath);

std::string ToUtf8(const std::u16string& s);
std::u16string FromUtf8(const std::string& s);

// What GetModuleFileNameW reports; nullopt for the running executable.
void SetModuleFileName(std::optional<std::u16string> path);

// What GetSystemDirectoryW and GetSystemWindowsDirectoryW report; nullopt
// for none.
void SetSystemDirectory(std::optional<std::u16string> directory);
void SetWindowsDirectory(std::optional<std::u16string> directory);

// The current directory as a Windows path.
std::u16string CurrentDirectory();

// The upper case that Wine gives the unit in file names, by which names are
// matched and listed (RtlUpcaseUnicodeChar, recorded under Wine in
// tests/data/upcase_table.txt): "ω" is "Ω", but "ı" and "ſ" stay as they
// are, unlike the C library's towupper.
char16_t UpcaseUnit(char16_t c);

// The 8.3 short name that a search also matches name by, in Wine's shape
// ("setup.exe1" -> "SETU~NPH.EXE", the three hash units aside); empty for a
// name that is a valid 8.3 name already.
std::u16string ShortName(const std::u16string& name);

// Adds a value name to a key of HKEY_CURRENT_USER: "Environment",
// "Volatile Environment" or one of its subkeys ("Volatile Environment\1"),
// the user's own environment when the subkey is the program's session.
void SetUserEnvironmentValue(const std::u16string& key,
                             const std::u16string& name);

// The entry at path (a Windows path on drive Z:) lists as a reparse point
// with tag, as Windows lists a file symbolic link (IO_REPARSE_TAG_SYMLINK)
// or a cloud placeholder; Wine lists a Linux file link as a plain file, and
// so does the host unless told.
void SetReparsePoint(const std::u16string& path, std::uint32_t tag);

// Directory searches begun and not yet ended.
int OpenSearches();

// Every interpreter start asked for: the application, its command line in
// two parts, the environment block it was given, its console and when it
// was asked, in simulated time. The child
// gets argv0 and arguments as its two arguments, so that it parses its
// command line itself as the interpreter does, and the block as its
// environment.
struct InterpreterStart {
  std::u16string application;
  std::u16string argv0;
  std::u16string arguments;
  std::u16string environment;
  platform::ConsoleUse console;
  std::uint64_t atMs = 0;
};
const std::vector<InterpreterStart>& InterpreterStarts();

// Makes the nth interpreter start (counted from 1) leave value name of key set
// to text once it has ended, the way a patch that updates its add-on's record
// would. Patches run as child processes, which cannot reach the simulation.
void SetRegistryStringAfterStart(int nth, View view, const std::u16string& key,
                                 const std::u16string& name,
                                 const std::u16string& text);

// --- The volume of a folder (the tools) -------------------------------------

// Folders at or below folder (a Windows path on drive Z:) lie on a Linux
// file system of type (statfs's f_type, as <linux/magic.h> names them:
// MSDOS_SUPER_MAGIC, NFS_SUPER_MAGIC, ...), as if one were mounted there;
// the innermost such mount counts. The tools' volume operations answer
// from it for a folder that exists, and from the real mount elsewhere.
// Reset takes every such mount away.
void MountAt(const std::u16string& folder, std::uint32_t type);

// --- Signatures (the preview's platform only) -------------------------------

// What VerifyFileSignature answers for the file at path (a Windows path,
// matched by the host file it names): Windows' status, 0 when it trusts the
// signature. For any other file it answers that signatures cannot be
// checked here, as Linux has no Windows trust. Reset forgets the verdicts,
// the checks and the reads.
void SetSignatureVerdict(const std::u16string& path, long status);
// Every path VerifyFileSignature was asked about.
const std::vector<std::u16string>& SignatureChecks();
// Every ReadFileAt: where and how much it asked for.
struct ReadAt {
  std::uint64_t offset;
  std::uint32_t size;
};
const std::vector<ReadAt>& ReadsAt();

}  // namespace host

#endif  // PATCHLAUNCHER_PLATFORM_HOST_HOST_PLATFORM_H_
