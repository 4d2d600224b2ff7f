// Host implementation of the environment and of running the command
// interpreter: a real child process, given the interpreter's five arguments;
// and a simulated user environment key.

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/host/internal.h"
#include "platform/platform.h"
#include "platform/text.h"

extern char** environ;

namespace host {
namespace {

struct RegistryChange {
  int nth;
  View view;
  std::u16string key, name, text;
};

struct ShellState {
  std::optional<std::u16string> systemDirectory;
  std::vector<InterpreterStart> starts;
  std::vector<RegistryChange> changes;
  std::vector<std::pair<std::u16string, std::u16string>> userEnvironment;
};

ShellState& State() {
  static ShellState state;
  return state;
}

platform::StartResult FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return platform::StartResult::kNotFound;
    case EACCES:
    case EPERM:
      return platform::StartResult::kNotAllowed;
    default:
      return platform::StartResult::kFailed;
  }
}

// What the interpreter start that just ended left in the registry.
void ApplyRegistryChanges() {
  const int nth = static_cast<int>(State().starts.size());
  for (const RegistryChange& c : State().changes) {
    if (c.nth == nth) SetRegistryString(c.view, c.key, c.name, c.text);
  }
}

}  // namespace

void internal::ResetShell() { State() = ShellState{}; }

void SetSystemDirectory(std::optional<std::u16string> directory) {
  State().systemDirectory = std::move(directory);
}

void SetUserEnvironmentValue(const std::u16string& key,
                             const std::u16string& name) {
  State().userEnvironment.push_back({key, name});
}

const std::vector<InterpreterStart>& InterpreterStarts() {
  return State().starts;
}

void SetRegistryStringAfterStart(int nth, View view, const std::u16string& key,
                                 const std::u16string& name,
                                 const std::u16string& text) {
  State().changes.push_back({nth, view, key, name, text});
}

}  // namespace host

namespace platform {

bool GetEnvironmentValue(const char16_t* name, std::u16string* value) {
  if (host::internal::CallFails(host::Op::kGetEnvironmentValue)) {
    return false;
  }
  const char* found = std::getenv(host::ToUtf8(name).c_str());
  if (found == nullptr) return false;
  *value = host::FromUtf8(found);
  return true;
}

bool IsSetByUserEnvironment(const char16_t* name) {
  // A value that cannot be read might be set.
  if (host::internal::CallFails(host::Op::kIsSetByUserEnvironment)) {
    return true;
  }
  for (const auto& [key, valueName] : host::State().userEnvironment) {
    if ((key == u"Environment" || key == u"Volatile Environment") &&
        text::EqualIgnoringAsciiCase(valueName.c_str(), name)) {
      return true;
    }
  }
  return false;
}

bool GetSystemFolder(std::u16string* directory) {
  if (host::internal::CallFails(host::Op::kGetSystemFolder) ||
      !host::State().systemDirectory) {
    return false;
  }
  *directory = *host::State().systemDirectory;
  return true;
}

StartResult RunInterpreter(const std::u16string& application,
                           const std::u16string& argv0,
                           const std::u16string& commandText,
                           std::int32_t* exitStatus) {
  host::State().starts.push_back({application, argv0, commandText});
  if (host::internal::CallFails(host::Op::kRunInterpreter)) {
    return StartResult::kFailed;
  }
  const std::string path = host::ToHostPath(application);
  if (path.empty()) return StartResult::kNotFound;
  std::string args[] = {host::ToUtf8(argv0), "/d", "/v:off", "/c",
                        host::ToUtf8(commandText)};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(),
                  args[3].data(), args[4].data(), nullptr};
  pid_t pid = 0;
  const int error =
      posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) return host::FromErrno(error);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return StartResult::kFailed;
  }
  host::ApplyRegistryChanges();
  // A child killed by a signal reports as the shell reports it: 128 + signal.
  *exitStatus =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return StartResult::kStarted;
}

}  // namespace platform
