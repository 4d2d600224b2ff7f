// Running a command text through the command interpreter.
#ifndef PATCHLAUNCHER_APPLY_SHELL_H_
#define PATCHLAUNCHER_APPLY_SHELL_H_

#include <cstdint>
#include <string>
#include <vector>

// Runs "<interpreter> /d /v:off /c <commandText>" and waits for it without a
// time limit: the interpreter is the one "COMSPEC" names, or, when that is
// unset, empty, not an absolute path, missing, not accessible or also named
// in the user's own environment keys, "cmd.exe" from the system directory
// and then from the absolute folders of "PATH". Never from the current
// directory. The interpreter's exit status, or -1 when none could be started.
std::int32_t RunShellCommand(const char16_t* commandText);

// The absolute folders of a "PATH" value, in order; quotes around an entry
// are dropped, and empty or relative entries left out.
std::vector<std::u16string> AbsoluteFolders(const std::u16string& pathValue);

#endif  // PATCHLAUNCHER_APPLY_SHELL_H_
