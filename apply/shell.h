// Running a command text through the command interpreter.
#ifndef PATCHLAUNCHER_APPLY_SHELL_H_
#define PATCHLAUNCHER_APPLY_SHELL_H_

#include <cstdint>
#include <string>
#include <vector>

// The interpreter's switches, before its command text: /d runs no AutoRun
// command first, /v:off expands no !NAME! of the path, and /c runs the text
// and ends. The first two are read from HKCU, which the user's unelevated
// programs can write, and this interpreter runs elevated.
constexpr char16_t kInterpreterSwitches[] = u"/d /v:off /c";

// Runs "<interpreter> /d /v:off /c <commandText>" and waits for it without a
// time limit: the interpreter is the one "COMSPEC" names, or, when that is
// unset, empty, not an absolute path, missing, not accessible or also named
// in the user's own environment keys, "cmd.exe" from the system directory
// and then from the absolute folders of "PATH". Never from the current
// directory. It gets the launcher's environment less the variables whose
// names begin with a quote, and shares the launcher's console, or, where
// the launcher has none, gets one without a window. It runs in
// a job of its own, and once it has ended the processes that it left in the
// job are waited for too (WaitForPatchProcesses). The interpreter's exit
// status, or -1 when none could be started.
std::int32_t RunShellCommand(const char16_t* commandText);

// The absolute folders of a "PATH" value, in order; quotes around an entry
// are dropped, and empty or relative entries left out.
std::vector<std::u16string> AbsoluteFolders(const std::u16string& pathValue);

// An environment block (GetEnvironmentBlock's form) without the entries
// whose names begin with a quote: the command text puts every "%" of a path
// between quotes, so that the text between two of them is a name that
// begins with one, and only such a variable could change the path.
std::u16string WithoutQuotedNames(const std::u16string& block);

#endif  // PATCHLAUNCHER_APPLY_SHELL_H_
