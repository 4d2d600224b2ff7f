// Running a command text through the command interpreter, chosen so that a
// program planted in the current directory never becomes the interpreter:
// the launcher runs as administrator with its current directory inside
// whatever folder the package was unpacked to.

#include "apply/shell.h"

#include "apply/waits.h"
#include "platform/platform.h"

namespace {

bool IsLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// What every interpreter of one command gets: its arguments, its
// environment and its console.
struct Start {
  std::u16string arguments;
  std::u16string environment;
  platform::ConsoleUse console;
};

// One candidate; true when the search for an interpreter ends with it.
bool TryInterpreter(const std::u16string& application,
                    const std::u16string& argv0, const Start& start,
                    std::int32_t* result) {
  std::int32_t status = -1;
  platform::Handle job = platform::kNoHandle;
  switch (platform::RunInterpreter(application, argv0, start.arguments,
                                   start.environment, start.console, kRunLock,
                                   &status, &job)) {
    case platform::StartResult::kStarted:
      // The patch has ended when what it started has: the next gate reads
      // what they wrote.
      if (job != platform::kNoHandle) {
        WaitForPatchProcesses(job);
        platform::CloseSystemHandle(job);
      }
      *result = status;
      return true;
    case platform::StartResult::kFailed:
      *result = -1;
      return true;
    case platform::StartResult::kNotFound:
    case platform::StartResult::kNotAllowed:
      return false;
  }
  return false;
}

std::u16string InFolder(const std::u16string& folder,
                        const std::u16string& name) {
  if (!folder.empty() && folder.back() == u'\\') return folder + name;
  return folder + u'\\' + name;
}

// True for "X:\..." and "\\server\share..." paths: those that do not depend
// on the current directory or drive.
bool IsAbsolutePath(const std::u16string& path) {
  const bool drive = path.size() >= 3 && IsLetter(path[0]) && path[1] == u':' &&
                     path[2] == u'\\';
  const bool unc = path.size() >= 3 && path[0] == u'\\' && path[1] == u'\\' &&
                   path[2] != u'\\';
  return drive || unc;
}

}  // namespace

std::vector<std::u16string> AbsoluteFolders(const std::u16string& pathValue) {
  std::vector<std::u16string> folders;
  std::size_t start = 0;
  while (start <= pathValue.size()) {
    std::size_t end = pathValue.find(u';', start);
    if (end == std::u16string::npos) end = pathValue.size();
    std::u16string folder = pathValue.substr(start, end - start);
    if (folder.size() >= 2 && folder.front() == u'"' && folder.back() == u'"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    if (IsAbsolutePath(folder)) folders.push_back(folder);
    start = end + 1;
  }
  return folders;
}

std::u16string WithoutQuotedNames(const std::u16string& block) {
  std::u16string kept;
  for (std::size_t at = 0; at < block.size() && block[at] != 0;) {
    std::size_t end = block.find(u'\0', at);
    if (end == std::u16string::npos) end = block.size();
    if (block[at] != u'"') kept.append(block, at, end - at) += u'\0';
    at = end + 1;
  }
  kept += u'\0';
  return kept;
}

std::int32_t RunShellCommand(const char16_t* commandText) {
  Start start;
  start.arguments = std::u16string(kInterpreterSwitches) + u' ' + commandText;
  // Without the block the quoted names cannot be taken out: nothing starts.
  std::u16string environment;
  if (!platform::GetEnvironmentBlock(&environment)) return -1;
  start.environment = WithoutQuotedNames(environment);
  // A launcher without a console (started detached, as services and
  // schedulers may, or under the detached console policy) would give each
  // interpreter a console window of its own, shown for as long as its patch
  // runs. A console it has, with a window or without one, the interpreter
  // shares: no window comes of that, and no console to make for each patch.
  start.console = platform::CountConsoleProcesses() > 0
                      ? platform::ConsoleUse::kShare
                      : platform::ConsoleUse::kNoWindow;
  std::int32_t result = -1;
  std::u16string comspec;
  // An empty COMSPEC names no program; a relative one would be found in the
  // current directory. Both count as not set, and so does one that the
  // user's own environment keys may have set: any program of the user can
  // write those, and this interpreter runs elevated.
  if (platform::GetEnvironmentValue(u"COMSPEC", &comspec) &&
      IsAbsolutePath(comspec) &&
      !platform::IsSetByUserEnvironment(u"COMSPEC") &&
      TryInterpreter(comspec, comspec, start, &result)) {
    return result;
  }
  std::vector<std::u16string> folders;
  std::u16string systemDirectory;
  if (platform::GetSystemFolder(&systemDirectory)) {
    folders.push_back(systemDirectory);
  }
  std::u16string path;
  if (platform::GetEnvironmentValue(u"PATH", &path)) {
    for (const std::u16string& folder : AbsoluteFolders(path)) {
      folders.push_back(folder);
    }
  }
  for (const std::u16string& folder : folders) {
    if (TryInterpreter(InFolder(folder, u"cmd.exe"), u"cmd.exe", start,
                       &result)) {
      return result;
    }
  }
  return -1;
}
