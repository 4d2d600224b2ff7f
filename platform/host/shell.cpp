// Host implementation of the environment and of running the command
// interpreter (host/run.cpp gives it out): a real child process, given the
// interpreter's command line and the environment block, in a simulated job;
// and a simulated user environment key.

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>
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

// The entries of an environment block, each "NAME=VALUE" in UTF-8.
std::vector<std::string> Entries(const std::u16string& block) {
  std::vector<std::string> entries;
  for (std::size_t at = 0; at < block.size() && block[at] != 0;) {
    std::size_t end = block.find(u'\0', at);
    if (end == std::u16string::npos) end = block.size();
    entries.push_back(ToUtf8(block.substr(at, end - at)));
    at = end + 1;
  }
  return entries;
}

// The user's keys that Windows builds the environment from: both keys, and
// the volatile key's subkey of the program's own session.
bool IsEnvironmentKey(const std::u16string& key) {
  std::u16string session = u"Volatile Environment\\";
  for (char c : std::to_string(internal::OwnSession())) session += c;
  return text::EqualIgnoringAsciiCase(key.c_str(), u"Environment") ||
         text::EqualIgnoringAsciiCase(key.c_str(), u"Volatile Environment") ||
         text::EqualIgnoringAsciiCase(key.c_str(), session.c_str());
}

}  // namespace

void internal::ResetShell() { State() = ShellState{}; }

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

platform::StartResult internal::RunInterpreter(
    const std::u16string& application, const std::u16string& argv0,
    const std::u16string& arguments, const std::u16string& environment,
    platform::ConsoleUse console, const char16_t* lock,
    std::int32_t* exitStatus, platform::Handle* job) {
  *job = platform::kNoHandle;
  State().starts.push_back(
      {application, argv0, arguments, environment, console, WaitedMs()});
  if (internal::CallFails(Op::kRunInterpreter)) {
    return platform::StartResult::kFailed;
  }
  const std::string path = ToHostPath(application);
  if (path.empty()) return platform::StartResult::kNotFound;
  // The interpreter reads its command line whole: its own name, then the
  // rest as one text, which it parses itself.
  std::string args[] = {ToUtf8(argv0), ToUtf8(arguments)};
  char* argv[] = {args[0].data(), args[1].data(), nullptr};
  std::vector<std::string> entries = Entries(environment);
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int error =
      posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data());
  if (error != 0) return FromErrno(error);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return platform::StartResult::kFailed;
  }
  ApplyRegistryChanges();
  // The job is simulated: a Linux child has none. What the patch left
  // running in it starts as the interpreter ends.
  *job = internal::MakeJob(lock);
  internal::StartJobProcesses(static_cast<int>(State().starts.size()), *job);
  // A child killed by a signal reports as the shell reports it: 128 + signal.
  *exitStatus =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return platform::StartResult::kStarted;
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

bool GetEnvironmentBlock(std::u16string* block) {
  if (host::internal::CallFails(host::Op::kGetEnvironmentBlock)) return false;
  block->clear();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    *block += host::FromUtf8(*entry);
    *block += u'\0';
  }
  *block += u'\0';
  return true;
}

bool IsSetByUserEnvironment(const char16_t* name) {
  // A value that cannot be read might be set.
  if (host::internal::CallFails(host::Op::kIsSetByUserEnvironment)) {
    return true;
  }
  for (const auto& [key, valueName] : host::State().userEnvironment) {
    if (host::IsEnvironmentKey(key) &&
        text::EqualIgnoringAsciiCase(valueName.c_str(), name)) {
      return true;
    }
  }
  return false;
}

}  // namespace platform
