// Where PatchDeploy's log goes and how it is written: a file that only the
// administrators may write, appended to, and bounded in size by rotating
// its old part aside. PatchDeploy runs as SYSTEM or as an administrator: a
// log in a folder that someone else may write would let them make it a link
// to any file, which PatchDeploy would then write.
#ifndef PATCHLAUNCHER_DEPLOY_LOG_FILE_H_
#define PATCHLAUNCHER_DEPLOY_LOG_FILE_H_

#include <cstdint>
#include <string>

#include "platform/deploy.h"

// The default log, in the Windows folder, where the field's deployment
// toolkits write theirs and the engines' log collection can be pointed.
constexpr char16_t kDefaultLogFolder[] = u"Logs\\Software";
constexpr char16_t kDefaultLogName[] = u"VeltraneKesmar21-Patch.log";

// A log that has grown past this is rotated aside before it is appended to:
// it keeps this much at most, and its old part as much again.
constexpr std::uint64_t kMaxLogBytes = 1024 * 1024;

// Whether someone other than SYSTEM, the administrators, TrustedInstaller
// and this program's own account (elevated, as its manifest asks) may put
// a file in the folder of this security or replace one there (add, delete
// or rename its entries, or change its rights or owner); with ancestor, a
// folder above the log's, whether someone may take a folder below it away
// (delete or rename its entries, or change its rights or owner).
bool OthersMayWrite(const platform::FolderSecurity& security, bool ancestor);

// The log's path: the file given (resolved against the current directory),
// or the default under the Windows folder. Folders of it that are missing
// are made with the administrators' rights only. False, with error saying
// why, when it cannot be had, or when its folder or a folder above it is one
// that others may write (OthersMayWrite): such a log is refused.
bool PrepareLogPlace(const std::u16string& given, std::u16string* path,
                     std::u16string* error);

// The name the old part of a log is rotated to: its last unit "_" for a
// ".log" ("x.lo_", as Configuration Manager's logs are rotated), else
// ".lo_" added.
std::u16string RotatedName(const std::u16string& path);

// Appends text (whole lines) to the log at path, as UTF-8, a new file
// starting with a byte order mark. A log that would pass kMaxLogBytes is
// first rotated aside. False, with error, when it cannot be written.
bool AppendToLog(const std::u16string& path, const std::u16string& text,
                 std::u16string* error);

// The size of text as UTF-8.
std::uint64_t Utf8Size(const std::u16string& text);

#endif  // PATCHLAUNCHER_DEPLOY_LOG_FILE_H_
