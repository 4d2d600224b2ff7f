// Which edition of the suite is installed, and where the package's patch
// folders are.

#include "probe/edition.h"

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "platform/text.h"
#include "probe/registry_reader.h"

namespace {

// The next place of a verdict's reads, or null when none is asked for.
RegistryReadRecord* NextRead(EditionVerdict* verdict) {
  return verdict != nullptr ? &verdict->reads[verdict->readCount++] : nullptr;
}

// IsWow64Process2's native machine; 0 where it did not answer one.
std::uint16_t AnsweredNative(const platform::Wow64Answers& answers) {
  return answers.process2Answered ? answers.nativeMachine : 0;
}

}  // namespace

std::int32_t Wow64Of(const platform::Wow64Answers& answers) {
  // Windows on ARM runs this x86 program in an emulator that IsWow64Process
  // does not count as WOW64: only the native machine tells it apart from
  // 32-bit Windows.
  const std::uint16_t native = AnsweredNative(answers);
  if (native != 0) return native != platform::kMachineI386 ? 1 : 0;
  return answers.isWow64Process;
}

std::uint16_t NativeMachineOf(const platform::Wow64Answers& answers) {
  const std::uint16_t native = AnsweredNative(answers);
  if (native != 0) return native;
  return Wow64Of(answers) != 0 ? platform::kMachineAmd64
                               : platform::kMachineI386;
}

int SelectEdition(std::int32_t isWow64, EditionVerdict* verdict) {
  if (verdict != nullptr) verdict->readCount = 0;
  // With isWow64 as the flag, a record found in the 64-bit view gives 1.
  const std::uint32_t access =
      isWow64 != 0 ? kAccess64BitView : kAccess32BitView;
  int probe = ReadRegistryString(kInstallKey, kInstallValue, nullptr, access,
                                 isWow64, NextRead(verdict));
  if (probe == -1 && isWow64 != 0) {
    probe = ReadRegistryString(kInstallKey, kInstallValue, nullptr,
                               kAccess32BitView, 0, NextRead(verdict));
  }
  // No record anywhere: 64-bit Windows runs the 64-bit edition.
  const int use64BitView = probe == -1 ? (isWow64 != 0 ? 1 : 0) : probe;
  if (verdict != nullptr) verdict->use64BitView = use64BitView;
  return use64BitView;
}

bool FormLauncherFolder(char16_t* path) {
  std::fill(path, path + platform::kMaxPath, u'\0');
  // A path that fills the buffer has been cut, and a cut path names some
  // other file: no folder is formed from it.
  const std::uint32_t length =
      platform::GetExecutablePath(path, platform::kMaxPath);
  if (length == 0 || length >= platform::kMaxPath) {
    std::fill(path, path + platform::kMaxPath, u'\0');
    return false;
  }
  // The folder is the text up to the last backslash, taken as it is: path
  // canonicalisation would read a folder named "..pkg" as "one level up".
  const char16_t* last = nullptr;
  for (const char16_t* c = path; *c != 0; ++c) {
    if (*c == u'\\') last = c;
  }
  if (last == nullptr) {
    path[0] = 0;  // nothing else was written
    return false;
  }
  std::fill(path + (last - path) + 1, path + platform::kMaxPath, u'\0');
  return true;
}

bool FormPatchFolder(const char16_t* launcherFolder, const char16_t* name,
                     char16_t* folder) {
  std::fill(folder, folder + platform::kMaxPath, u'\0');
  return text::Copy(folder, platform::kMaxPath, launcherFolder) &&
         text::Append(folder, platform::kMaxPath, name);
}

bool NameThroughSysnative(char16_t* folder) {
  std::u16string system;
  if (!platform::GetSystemFolder(&system)) return true;  // nothing to pass
  system += u'\\';
  if (!text::StartsWithIgnoringAsciiCase(folder, system.c_str())) return true;
  std::u16string native;
  if (!platform::GetWindowsFolder(&native)) return false;
  native += u"\\Sysnative\\";
  native += folder + system.size();
  if (native.size() >= platform::kMaxPath) return false;
  text::Copy(folder, platform::kMaxPath, native.c_str());
  return true;
}
